#include "Mappedarrayunit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

// Plain pages, not advised as large ones: the values are written once,
// straight after they are mapped, and on a virtual machine that has handed
// its free memory back to the host, a large page costs several times more
// to fault in than the same bytes in plain pages (measured in
// bench/RESULTS.md).
void* MapPages(std::size_t bytes) {
  void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  return region;
}

} // namespace

std::size_t PageBytes() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

void* GrowPages(void* old, std::size_t oldBytes, std::size_t bytes) {
#if defined(BICLIQUES_THREAD_SANITIZER)
  // The thread sanitizer does not follow mremap: pages moved to an address
  // it saw before keep that address's old accesses, a race that is not
  // there. It follows mmap and munmap.
  constexpr bool remap = false;
#else
  constexpr bool remap = true;
#endif
  void* grown = MapPages(bytes);
  if (old == nullptr) return grown;
  // The old pages move to the start of the new mapping, which they replace
  // as one mapping that the next growth can move again.
  if (!remap || ::mremap(old, oldBytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) {
    std::memcpy(grown, old, oldBytes);
    ::munmap(old, oldBytes);
  }
  return grown;
}

void FreePages(void* pages, std::size_t bytes) noexcept { ::munmap(pages, bytes); }
