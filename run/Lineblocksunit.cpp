#include "Lineblocksunit.h"

#include <algorithm>
#include <bit>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The first place at or after `from`, below `end`, where `a` and `b`
// differ; `end` when they agree up to there.
std::size_t Mismatch(const char* a, const char* b, std::size_t from, std::size_t end) {
#if BICLIQUES_X86
  // Tied lines often share hundreds of bytes: sixteen at a time.
  for (; from + 16 <= end; from += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + from));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from));
    const auto differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    if (differ != 0) return from + static_cast<std::size_t>(std::countr_zero(differ));
  }
#endif
  for (; from + 8 <= end; from += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + from, sizeof x);
    std::memcpy(&y, b + from, sizeof y);
    if (x != y)
      return from + static_cast<std::size_t>(std::countl_zero(BigEndianWord(x) ^ BigEndianWord(y)) / 8);
  }
  while (from < end && a[from] == b[from])
    ++from;
  return from;
}

// Sorts lines that agree on their first `depth` bytes, each Key holding the
// next eight. Lines that tie on a key are keyed again only once, past the
// bytes they all share: results often share a long first list.
void SortFrom(TLineRef* first, TLineRef* last, std::size_t depth, TSortTicks& ticks) {
  std::sort(first, last, [&ticks](const TLineRef& a, const TLineRef& b) {
    ticks.Tick();
    return a.Key < b.Key;
  });
  while (first != last) {
    TLineRef* tie = first + 1;
    while (tie != last && tie->Key == first->Key)
      ++tie;
    // A key ending in a 0 byte holds the end of its line: lines tied on it
    // are equal, and the lines are unique.
    if (tie - first > 1 && (first->Key & 0xff) != 0) {
      // The tied lines' text lies anywhere in the blocks: fetched a few
      // lines ahead.
      constexpr std::ptrdiff_t Ahead = 4;
      for (const TLineRef* line = first; line != tie && line - first < Ahead; ++line)
        PrefetchRead(line->Text + depth + 8);
      std::size_t shared = first->Length;
      for (const TLineRef* line = first + 1; line != tie; ++line) {
        if (tie - line > Ahead) PrefetchRead(line[Ahead].Text + depth + 8);
        shared = Mismatch(first->Text, line->Text, depth + 8, std::min<std::size_t>(shared, line->Length));
      }
      for (TLineRef* line = first; line != tie; ++line) {
        ticks.Tick();
        line->Key = KeyAt(line->Text, line->Length, shared);
      }
      SortFrom(first, tie, shared, ticks);
    }
    first = tie;
  }
}

} // namespace

TLineBlocks::~TLineBlocks() { Clear(); }

void TLineBlocks::NewBlock(std::size_t bytes) {
  // Text in mapped pages of its own, which never move: the references
  // point into them.
  const std::size_t page = PageBytes();
  bytes = (std::max(bytes, BlockSize) + page - 1) / page * page;
  Blocks.reserve(Blocks.size() + 1);
  char* begin = static_cast<char*>(GrowPages(nullptr, 0, bytes));
  Blocks.push_back({begin, bytes});
  Next = begin;
  Limit = begin + bytes;
}

void TLineBlocks::Clear() noexcept {
  for (const TBlock& block : Blocks)
    FreePages(block.Begin, block.Bytes);
  Blocks.clear();
  Next = nullptr;
  Limit = nullptr;
  Refs.Clear();
}

void TLineBlocks::Sort(TSortTicks& ticks) { SortFrom(Refs.begin(), Refs.end(), 0, ticks); }
