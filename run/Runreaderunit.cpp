#include "Runreaderunit.h"

#include <algorithm>
#include <cerrno>

bool TRunReader::AdvanceAcross(const char* begin) {
  Carry.assign(begin, Filled - Pos);
  while (Fill()) {
    if (const void* brk = std::memchr(Buffer.data(), '\n', Filled)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(brk) - Buffer.data());
      Carry.append(Buffer.data(), length);
      Pos = length + 1;
      return Take(Carry);
    }
    Carry.append(Buffer.data(), Filled);
  }
  if (!Carry.empty()) throw File->Failure("a sorted run ends inside a line", EIO);
  return false;
}

bool TRunReader::Fill() {
  const auto size = static_cast<std::size_t>(std::min<std::int64_t>(End - Next, std::ssize(Buffer)));
  if (size == 0) return false;
  File->ReadAt(Next, Buffer.data(), size);
  Next += static_cast<std::int64_t>(size);
  Pos = 0;
  Filled = size;
  return true;
}
