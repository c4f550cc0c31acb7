// Consensusgatherunit: the numbered scans of one frontier item. An item of
// at most 64 targets numbers the consensus of a source with it by gathering
// the source's bits at the item's targets: the index of the consensus among
// the item's 2^members parts. Each consensus is met as its number
// (Consensusseenunit), and only a number's first meeting makes a candidate.
// One-word sets, when Results has a bit per possible set, are their own
// numbers (ScanKnownBits).
//
// A part of the scan's own file: Consensusscanunit.cpp alone includes it.
// Its steps run for every source; with internal linkage the compiler weighs
// them as that file's own functions and inlines them into its loops.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "Consensuscandidateunit.h"
#include "Consensuspassunit.h"
#include "Consensusseenunit.h"
#include "Platformunit.h"

namespace consensus {
namespace {

// The most targets an item may have to number its consensus sets.
constexpr std::int64_t GatheredMembers = 64;

// One frontier item as the scans of its sources see it. With a small
// constant word count NW, its NW words; else (NW 0) only its non-zero words,
// its parts: part p is word Part[p] of a set.
struct TItemParts {
  const std::uint64_t* Words; // the item's word of each part
  const std::size_t* Part;    // null when NW > 0
  std::size_t Count;          // parts
  std::int32_t Members;       // the item's targets
};

// The sources an item is paired with: First .. First+Count-1, or the Count
// sources that List holds when it is not null.
struct TSourceRun {
  std::int32_t First;
  const std::int32_t* List;
  std::size_t Count;
};

// Source j's set, `width` words.
inline const std::uint64_t* SourceRow(const TPassView& view, std::int32_t j, std::size_t width) {
  return view.Rows + static_cast<std::size_t>(j) * width;
}

// The word of `row` under the item's part p.
template <int NW>
inline std::uint64_t PartWord(const std::uint64_t* row, const std::size_t* part, std::size_t p) {
  return row[NW > 0 ? p : part[p]];
}

// The consensus of the item with `row`, part by part, into `key`.
template <int NW>
inline void WriteConsensus(std::uint64_t* key, const std::uint64_t* row, const std::uint64_t* item,
                           const std::size_t* part, std::size_t parts) {
  for (std::size_t p = 0; p < parts; ++p)
    key[p] = item[p] & PartWord<NW>(row, part, p);
}

// How far the number gathered before each part moves up for the part's
// bits: the part's members, for at most MaxParts parts. The bound is part of
// the type so that the compiler sees it and unrolls the loops of small
// items. A part holding all 64 members is the only part holding any, so the
// number gathered before it is 0: shifting by 0 keeps it, as a shift by 64
// (not defined for 64-bit words) would.
template <std::size_t MaxParts>
inline std::array<int, MaxParts> GatherShifts(const std::uint64_t* item, std::size_t parts) {
  std::array<int, MaxParts> shift{};
  for (std::size_t p = 0; p < parts; ++p)
    shift[p] = std::popcount(item[p]) & 63;
  return shift;
}

// The number of the consensus of `item` with `row` among the item's parts:
// each part's bits gathered at the item's targets, the first part highest.
template <int NW>
BICLIQUES_BIT_GATHER_TARGET inline std::uint64_t
GatheredNumber(const std::uint64_t* row, const std::uint64_t* item, const std::size_t* part,
               std::size_t parts, const int* shift) {
  std::uint64_t number = GatherBits(PartWord<NW>(row, part, 0), item[0]);
  for (std::size_t p = 1; p < parts; ++p)
    number = (number << shift[p]) | GatherBits(PartWord<NW>(row, part, p), item[p]);
  return number;
}

// Numbered scan of the item's sources, its first meetings kept in `seen`
// (TDirectSeen or THashedSeen). Branchless: every source writes its set
// where the next candidate goes, and only a first meeting keeps it. That
// pays when first meetings are too common for the processor to guess.
template <int NW, bool Branchless, typename TSeen>
BICLIQUES_BIT_GATHER_TARGET void ScanGathered(const TPassView& view, const TItemParts& itemParts,
                                              const TSourceRun& sources, TSeen& seen,
                                              TCandidates& candidates) {
  const std::size_t width = NW > 0 ? NW : static_cast<std::size_t>(view.Words);
  const std::size_t parts = NW > 0 ? NW : itemParts.Count;
  const std::uint64_t* const item = itemParts.Words;
  const std::size_t* const part = itemParts.Part;
  const std::int32_t members = itemParts.Members;
  const std::int32_t first = sources.First;
  const std::int32_t* const listed = sources.List;
  const std::size_t count = sources.Count;
  const auto shift = GatherShifts<(NW > 0 ? NW : GatheredMembers)>(item, parts);
  // Meeting the item itself and a known empty set up front leaves one test
  // per source: Results holds both.
  seen.Start(members, count + 2);
  seen.First(members == 64 ? ~0ull : (1ull << members) - 1);
  if (view.EmptyKnown) seen.First(0);
  candidates.Reserve(count);
  // The loop writes through local pointers and counts in locals: stores to
  // the candidates' words and sources could otherwise change the counts.
  auto cursor = seen.Open();
  std::uint64_t* const keys = candidates.Keys.data();
  std::int32_t* const kept = candidates.Sources.data();
  auto held = static_cast<std::size_t>(candidates.Count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t j = listed != nullptr ? listed[k] : first + static_cast<std::int32_t>(k);
    const std::uint64_t* row = SourceRow(view, j, width);
    const bool met = cursor.First(GatheredNumber<NW>(row, item, part, parts, shift.data()));
    if (!Branchless && !met) continue;
    WriteConsensus<NW>(keys + held * parts, row, item, part, parts);
    kept[held] = j;
    held += met ? 1 : 0;
  }
  seen.Close(cursor);
  candidates.Count = static_cast<std::int32_t>(held);
}

// The scan of the sources `first` .. `first`+count-1 for one-word sets when
// Results has a bit per possible set: a set met before in this item, or
// known, costs one AND and one bit test.
void ScanKnownBits(const TPassView& view, std::uint64_t item, std::int32_t first, std::size_t count,
                   std::int32_t targets, TDirectSeen& seen, TCandidates& candidates) {
  const int shift = 64 - targets;
  seen.Start(targets, count);
  candidates.Reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t j = first + static_cast<std::int32_t>(k);
    const std::uint64_t set = item & view.Rows[static_cast<std::size_t>(j)];
    const std::uint64_t index = set >> shift;
    if (((view.KnownBits[index / 64] >> (index % 64)) & 1) != 0) continue;
    if (!seen.First(index)) continue;
    *candidates.Next() = set;
    candidates.Commit(j, true);
  }
}

} // namespace
} // namespace consensus
