// Runfileunit: the temporary file a sort writes its sorted runs to when the
// lines do not fit in memory, and the blocks of whole lines the sort writes,
// to that file or to its output.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Lineblocksunit.h"

// A temporary file in `dir`, removed from the folder as soon as it is open,
// so that nothing is left behind even when the process dies; closed when
// this object goes. Written and read at explicit offsets. Every failure
// throws Failure's error, naming the folder.
class TTempFile {
public:
  explicit TTempFile(const std::string& dir);
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile();

  std::int64_t Size() const { return End; }

  // Writes `bytes` at the end; a full disk fails.
  void Append(std::string_view bytes);
  // Reads `size` bytes from `offset` on into `to`; all of them must be there.
  void ReadAt(std::int64_t offset, char* to, std::size_t size) const;
  // Empties the file, giving its disk space back.
  void Clear();

  // The error of a sort in this file's folder: `what` failed for `error`.
  std::runtime_error Failure(const std::string& what, int error) const;

private:
  std::string Dir;
  int Fd = -1;
  std::int64_t End = 0;
};

// One sorted run: bytes [Begin, End) of a temporary file, lines with breaks.
struct TRun {
  std::int64_t Begin;
  std::int64_t End;
};

// Collects lines, each followed by a break, into blocks of about `size`
// bytes for `sink`. Flush() hands over the last block; it is not done on
// destruction, where a failing sink could not report.
class TBlockOut {
public:
  TBlockOut(std::size_t size, const std::function<void(std::string_view)>& sink) : Size(size), Sink(sink) {
    Block.reserve(size);
  }

  void Add(std::string_view line) {
    if (!Block.empty() && Block.size() + line.size() + 1 > Size) Flush();
    Block.append(line);
    Block.push_back('\n');
  }

  // A line of a share, its break after it in memory: a line longer than a
  // block goes to the sink as it is, not copied into a block.
  void Add(const TLineRef& line) {
    if (line.Length + std::size_t{1} <= Size) {
      Add({line.Text, line.Length});
      return;
    }
    Flush();
    Sink({line.Text, line.Length + std::size_t{1}});
  }

  void Flush() {
    if (Block.empty()) return;
    Sink(Block);
    Block.clear();
  }

private:
  std::size_t Size;
  const std::function<void(std::string_view)>& Sink;
  std::string Block;
};
