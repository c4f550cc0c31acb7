// Lineblocksunit: one worker's share of a sort's lines, as the sort keeps
// them: the text formatted once into blocks of mapped pages that never move,
// and beside it a reference to each line keyed on its first bytes, which the
// share sorts in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Mappedarrayunit.h"
#include "Platformunit.h"

// Eight bytes of a line from `from` on as a big-endian number, zero-padded:
// no line byte is 0, so these numbers order like the bytes.
inline std::uint64_t KeyAt(const char* text, std::size_t length, std::size_t from) {
  if (from + 8 <= length) {
    std::uint64_t key;
    std::memcpy(&key, text + from, sizeof key);
    return BigEndianWord(key);
  }
  std::uint64_t key = 0;
  for (std::size_t i = from; i < from + 8; ++i)
    key = key << 8 | (i < length ? static_cast<unsigned char>(text[i]) : 0u);
  return key;
}

// A line in a TLineBlocks and its first eight bytes as a big-endian number
// (zero-padded), so that most comparisons of a sort touch no text. Lines are
// shorter than 4 GiB.
struct TLineRef {
  std::uint64_t Key;
  const char* Text;
  std::uint32_t Length; // without the break, which follows in memory
};

// The references of many lines, in one array of mapped pages that grows by
// remapping them, never by copying.
using TLineRefs = TMappedArray<TLineRef>;

// Calls a poll every so many steps of a sort: where a long sort learns that
// it is to end (the poll throws).
class TSortTicks {
public:
  explicit TSortTicks(std::function<void()> poll = {}) : Poll(std::move(poll)) {}
  void Tick() {
    if (--Left != 0) return;
    Left = Period;
    if (Poll) Poll();
  }

private:
  static constexpr std::uint32_t Period = std::uint32_t{1} << 14;
  std::uint32_t Left = Period;
  std::function<void()> Poll;
};

// Where a worker writes its lines: append one line's text (no break) to
// Line(), a buffer that stays in the cache, then call End(), which keys the
// line and copies it, with its break, into blocks of mapped pages that never
// move, so that the lines can be sorted and copied out, break included,
// without first growing one buffer.
class TLineBlocks {
public:
  TLineBlocks() = default;
  TLineBlocks(const TLineBlocks&) = delete;
  TLineBlocks& operator=(const TLineBlocks&) = delete;
  ~TLineBlocks();

  std::string& Line() {
    Scratch.clear();
    return Scratch;
  }
  void End() {
    const std::size_t length = Scratch.size();
    if (static_cast<std::size_t>(Limit - Next) < length + 1) NewBlock(length + 1);
    std::memcpy(Next, Scratch.data(), length);
    Next[length] = '\n';
    // Keyed from the copy still in the cache.
    Refs.Add({KeyAt(Scratch.data(), length, 0), Next, static_cast<std::uint32_t>(length)});
    Next += length + 1;
  }

  // The lines ended so far, in the order they came until Sort.
  const TLineRefs& Lines() const { return Refs; }
  // Sorts the lines by bytes, calling `ticks` as it goes; no more lines
  // come after this until Clear.
  void Sort(TSortTicks& ticks);
  // A new block is mapped with room for at least `size` bytes.
  void SetBlockSize(std::size_t size) { BlockSize = size; }
  // Bytes of the last line, its break included. Pre: a line has ended.
  std::size_t LastBytes() const { return Refs.back().Length + std::size_t{1}; }
  // Unmaps every block and forgets every line.
  void Clear() noexcept;

private:
  // A mapped block of text.
  struct TBlock {
    char* Begin;
    std::size_t Bytes;
  };
  std::size_t BlockSize = std::size_t{1} << 20;
  std::string Scratch; // the line being made
  std::vector<TBlock> Blocks;
  char* Next = nullptr;  // where the next line goes in the last block
  char* Limit = nullptr; // the end of the last block
  TLineRefs Refs;

  // Maps a block with room for at least `bytes`; throws std::bad_alloc.
  void NewBlock(std::size_t bytes);
};
