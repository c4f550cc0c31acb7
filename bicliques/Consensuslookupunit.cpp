// The lookups of a batch of pending sets, each step on the sets the one
// before left open: the cache of known sets, Results, the pass's earlier
// finds, and last the scan's own finds, which take the sets still new.
#include "Consensuslookupunit.h"

#include <algorithm>

namespace consensus {
namespace {

// Each lookup fetches its memory this many lookups ahead.
constexpr std::size_t Ahead = 16;
// Entries of the cache of known sets (a power of two).
constexpr std::size_t CacheEntries = std::size_t{1} << 13;

std::size_t CacheEntry(std::uint64_t hash) {
  return static_cast<std::size_t>(hash >> 8) & (CacheEntries - 1);
}

// Looks the pending sets `ids` up in `table`, in order, and tells
// answer(id, held) whether the table holds each. A lookup reads its slot
// and then the set the slot names: fetch the slot two distances ahead and,
// once it has come, the set one distance ahead.
template <typename TAnswer>
void LookUpAhead(const TWordSetTable& table, const std::vector<std::uint32_t>& ids,
                 const std::uint64_t* words, const std::uint64_t* hashes, std::size_t width,
                 TAnswer&& answer) {
  const std::size_t count = ids.size();
  for (std::size_t l = 0; l < std::min(2 * Ahead, count); ++l)
    table.Prefetch(hashes[ids[l]]);
  for (std::size_t l = 0; l < std::min(Ahead, count); ++l)
    table.PrefetchSet(hashes[ids[l]]);
  for (std::size_t l = 0; l < count; ++l) {
    if (l + 2 * Ahead < count) table.Prefetch(hashes[ids[l + 2 * Ahead]]);
    if (l + Ahead < count) table.PrefetchSet(hashes[ids[l + Ahead]]);
    const std::uint32_t c = ids[l];
    answer(c, table.Contains(&words[c * width], hashes[c]));
  }
}

} // namespace

void TPendingSets::Flush(const TPassView& view, TFound& found) {
  const auto width = static_cast<std::size_t>(view.Words);
  if (CachedHashes.empty()) {
    CachedHashes.assign(CacheEntries, 0);
    CachedWords.assign(CacheEntries * width, 0);
  }
  ListUncached(width);
  LookUpKnown(*view.Known, width);
  LookUpPassNew(*view.PassNew, width);
  MoveFresh(found, width);
  Words.clear();
  Hashes.clear();
  Sources.clear();
}

// Lists in Uncached the pending sets that the cache does not hold.
void TPendingSets::ListUncached(std::size_t width) {
  Uncached.clear();
  const std::size_t count = Sources.size();
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t e = CacheEntry(Hashes[c]);
    const std::uint64_t* set = &Words[c * width];
    const std::uint64_t* cached = &CachedWords[e * width];
    std::uint64_t differ = CachedHashes[e] ^ Hashes[c];
    for (std::size_t w = 0; w < width; ++w)
      differ |= set[w] ^ cached[w];
    if (differ != 0) Uncached.push_back(static_cast<std::uint32_t>(c));
  }
}

// Lists in Unknown the uncached sets that Results lacks; caches the others.
void TPendingSets::LookUpKnown(const TWordSetTable& known, std::size_t width) {
  Unknown.clear();
  LookUpAhead(known, Uncached, Words.data(), Hashes.data(), width, [&](std::uint32_t c, bool held) {
    if (!held) {
      Unknown.push_back(c);
      return;
    }
    const std::size_t e = CacheEntry(Hashes[c]);
    CachedHashes[e] = Hashes[c];
    std::copy_n(&Words[c * width], width, CachedWords.begin() + static_cast<std::ptrdiff_t>(e * width));
  });
}

// Lists in Fresh the unknown sets that the pass's earlier scans have not
// found: a large table too, unless they are all in the scan's own finds.
void TPendingSets::LookUpPassNew(const TWordSetTable& passNew, std::size_t width) {
  Fresh.clear();
  if (passNew.Count() == 0) {
    Fresh.swap(Unknown);
    return;
  }
  LookUpAhead(passNew, Unknown, Words.data(), Hashes.data(), width, [&](std::uint32_t c, bool held) {
    if (!held) Fresh.push_back(c);
  });
}

// Moves the fresh sets that `found` lacks into it, in order.
void TPendingSets::MoveFresh(TFound& found, std::size_t width) const {
  const std::size_t fresh = Fresh.size();
  for (std::size_t f = 0; f < std::min(Ahead, fresh); ++f)
    found.Sets.Prefetch(Hashes[Fresh[f]]);
  for (std::size_t f = 0; f < fresh; ++f) {
    if (f + Ahead < fresh) found.Sets.Prefetch(Hashes[Fresh[f + Ahead]]);
    const std::size_t c = Fresh[f];
    if (!found.Sets.Insert(&Words[c * width], Hashes[c])) continue;
    if (found.KeepHashes) found.Hashes.push_back(Hashes[c]);
    found.Sources.push_back(Sources[c]);
  }
}

} // namespace consensus
