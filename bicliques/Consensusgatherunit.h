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

// Source j's row: its set of targets, `width` words.
inline const std::uint64_t* SourceRow(const TPassView& view, std::int32_t j, std::size_t width) {
  return view.Rows + static_cast<std::size_t>(j) * width;
}

// The word of `row` under the item's part p.
template <int NW>
inline std::uint64_t PartWord(const std::uint64_t* row, const std::size_t* part, std::size_t p) {
  return row[NW > 0 ? p : part[p]];
}

// The numbering of one item's consensus sets, for the loop of a numbered
// scan, which keeps it in a local. MaxParts: the scan's bound on parts; in
// the type, the compiler sees it and unrolls the loops of small items.
template <int NW, std::size_t MaxParts> class TNumbering {
public:
  TNumbering(const TPassView& view, const TItemParts& item)
      : Width(NW > 0 ? NW : static_cast<std::size_t>(view.Words)), Parts(NW > 0 ? NW : item.Count),
        Item(item.Words), Part(item.Part) {
    // A part's bits join the number gathered before them shifted by its
    // members. A part holding all 64 members is the only part holding any,
    // so the number gathered before it is 0: shifting by 0 keeps it, as a
    // shift by 64 (not defined for 64-bit words) would.
    for (std::size_t p = 0; p < Parts; ++p)
      Shift[p] = std::popcount(Item[p]) & 63;
  }

  const std::size_t Width; // words per row
  const std::size_t Parts;

  // The number of the consensus of the item with `row` among the item's
  // parts: each part's bits gathered at the item's targets, the first part
  // highest.
  BICLIQUES_BIT_GATHER_TARGET std::uint64_t Number(const std::uint64_t* row) const {
    std::uint64_t number = GatherBits(PartWord<NW>(row, Part, 0), Item[0]);
    for (std::size_t p = 1; p < Parts; ++p)
      number = (number << Shift[p]) | GatherBits(PartWord<NW>(row, Part, p), Item[p]);
    return number;
  }

  // The consensus of the item with `row`, part by part, into `key`.
  void Write(std::uint64_t* key, const std::uint64_t* row) const {
    for (std::size_t p = 0; p < Parts; ++p)
      key[p] = Item[p] & PartWord<NW>(row, Part, p);
  }

private:
  const std::uint64_t* const Item;
  const std::size_t* const Part;
  std::array<int, MaxParts> Shift{};
};

// Numbered scan of the item's sources, its first meetings kept in `seen`
// (TDirectSeen or THashedSeen). Branchless: every source writes its set
// where the next candidate goes, and only a first meeting keeps it. That
// pays when first meetings are too common for the processor to guess.
template <int NW, bool Branchless, typename TSeen>
BICLIQUES_BIT_GATHER_TARGET void ScanGathered(const TPassView& view, const TItemParts& item,
                                              const TSourceRun& sources, TSeen& seen,
                                              TCandidates& candidates) {
  const TNumbering<NW, (NW > 0 ? NW : GatheredMembers)> numbering(view, item);
  const std::int32_t members = item.Members;
  const std::int32_t first = sources.First;
  const std::int32_t* const listed = sources.List;
  const std::size_t count = sources.Count;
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
    const std::uint64_t* row = SourceRow(view, j, numbering.Width);
    const bool met = cursor.First(numbering.Number(row));
    if (!Branchless && !met) continue;
    numbering.Write(keys + held * numbering.Parts, row);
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
