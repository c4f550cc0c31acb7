#include "Runfileunit.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

TTempFile::TTempFile(const std::string& dir) : Dir(dir) {
  std::string path = (dir.empty() ? std::string(".") : dir) + "/bicliques-sort-XXXXXX";
  Fd = ::mkstemp(path.data());
  if (Fd < 0) throw Failure("cannot create a temporary file", errno);
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    ::close(Fd);
    throw Failure("cannot remove a temporary file from the folder", error);
  }
  ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
}

TTempFile::~TTempFile() { ::close(Fd); }

void TTempFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(Fd, bytes.data(), bytes.size(), static_cast<off_t>(End));
    if (done < 0 && errno == EINTR) continue;
    // A write that makes no progress means the disk is full.
    if (done <= 0) throw Failure("cannot write a temporary file", done < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(done));
    End += done;
  }
}

void TTempFile::ReadAt(std::int64_t offset, char* to, std::size_t size) const {
  while (size > 0) {
    const ssize_t done = ::pread(Fd, to, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throw Failure("cannot read a temporary file", errno);
    if (done == 0) throw Failure("a temporary file is shorter than written", EIO);
    to += done;
    offset += done;
    size -= static_cast<std::size_t>(done);
  }
}

void TTempFile::Clear() {
  if (::ftruncate(Fd, 0) != 0) throw Failure("cannot empty a temporary file", errno);
  End = 0;
}

std::runtime_error TTempFile::Failure(const std::string& what, int error) const {
  return std::runtime_error("sorting the results in the temporary folder \"" + Dir + "\": " + what + ": " +
                            std::generic_category().message(error));
}
