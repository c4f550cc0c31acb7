// Searchtaskunit: the framing of the subtree tasks that the tree-search
// engines hand between runs. A task is a header, the engine's kind byte and
// the task's form, then a payload: for the branches form a range of root
// branches, which the team (Searchteamunit) writes and reads itself; for
// the node form whatever the engine writes with TTaskWriter and reads back
// with TTaskReader. Values are in the machine's layout: every process of a
// job runs on the same kind of machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The engine a task belongs to; a task of another engine is refused.
enum class TTaskEngine : char { Closure = 'C', Sparse = 'S' };

// What a task holds: root branches, or part of a node the engine describes.
enum class TTaskForm : char { Branches = 'B', Node = 'N' };

// Writes one task. Not shared between threads.
class TTaskWriter {
public:
  TTaskWriter(TTaskEngine engine, TTaskForm form);

  void Put(std::int32_t value) { Append(&value, sizeof value); }
  void Put(std::int64_t value) { Append(&value, sizeof value); }
  void Put(std::span<const std::int32_t> values) { Append(values.data(), values.size_bytes()); }
  void Put(std::span<const std::uint64_t> words) { Append(words.data(), words.size_bytes()); }
  // The task; the writer is empty afterwards.
  std::string Take() { return std::move(Bytes); }

private:
  std::string Bytes;
  void Append(const void* data, std::size_t size);
};

// Reads one task back, value by value in the order it was written. Every
// read past the end, and a header of another engine, throws
// std::runtime_error: the bytes are not a task of this search. Borrows the
// bytes for its life; not shared between threads.
class TTaskReader {
public:
  TTaskReader(std::string_view bytes, TTaskEngine engine);

  TTaskForm Form() const { return TaskForm; }
  std::int32_t Int32();
  std::int64_t Int64();
  void Get(std::span<std::int32_t> values) { Copy(values.data(), values.size_bytes()); }
  void Get(std::span<std::uint64_t> words) { Copy(words.data(), words.size_bytes()); }
  // Bytes not read yet.
  std::size_t Left() const { return Bytes.size() - At; }
  // Throws unless every byte was read.
  void End() const;
  // Throws the error of bytes that are not a task of this search.
  [[noreturn]] static void Refuse();

private:
  std::string_view Bytes;
  std::size_t At = 2;
  TTaskForm TaskForm = TTaskForm::Node;
  void Copy(void* data, std::size_t size);
};
