// Runreaderunit: the lines of a sorted run read back from its temporary
// file, one buffer at a time, for the merge of runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Lineblocksunit.h"
#include "Runfileunit.h"

// Reads the lines of one run through a buffer of its own. A line that
// crosses the end of the buffer is put together in Carry.
class TRunReader {
public:
  // Reads `run` of `file` (borrowed), `bufferSize` bytes at a time.
  TRunReader(const TTempFile& file, TRun run, std::size_t bufferSize)
      : File(&file), Next(run.Begin), End(run.End), Buffer(bufferSize) {}

  std::string_view Line;
  std::uint64_t Key = 0; // the first eight bytes of Line, as in the in-memory sort

  // Moves Line to the next line of the run; false at its end. Line stays
  // valid until the next call. Throws the file's failure when it cannot be
  // read or the run ends inside a line.
  bool Advance() {
    const char* begin = Buffer.data() + Pos;
    if (const void* brk = std::memchr(begin, '\n', Filled - Pos)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(brk) - begin);
      Pos += length + 1;
      return Take({begin, length});
    }
    return AdvanceAcross(begin);
  }

private:
  const TTempFile* File;
  std::int64_t Next;
  std::int64_t End;
  std::vector<char> Buffer;
  std::size_t Pos = 0;
  std::size_t Filled = 0;
  std::string Carry;

  bool Take(std::string_view line) {
    Line = line;
    Key = KeyAt(line.data(), line.size(), 0);
    return true;
  }

  // Advance for a line that does not end in the buffer, from `begin` on.
  bool AdvanceAcross(const char* begin);
  // Reads the run's next bytes into the buffer; false at the run's end.
  bool Fill();
};

// The order of the merge of runs: by Key first, which orders like the
// bytes, then by the whole line.
inline bool Before(const TRunReader& a, const TRunReader& b) {
  return a.Key != b.Key ? a.Key < b.Key : a.Line < b.Line;
}
