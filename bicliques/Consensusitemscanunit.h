// Consensusitemscanunit: TItemScan, the pairing of one frontier item B with
// the sources after its Tag. It picks how to walk the sources (every row, or
// only the sources B's targets reach, through the columns) and how to tell
// their consensus sets apart (by number, Consensusgatherunit and
// Consensustabledunit, or by the sets themselves), collects the distinct
// ones (Consensuscandidateunit) and queues them for their lookups
// (Consensuslookupunit).
//
// A part of the scan's own file: Consensusscanunit.cpp alone includes it.
// Its steps run for every source; with internal linkage the compiler weighs
// them as that file's own functions and inlines them into its loops.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Consensuscandidateunit.h"
#include "Consensusgatherunit.h"
#include "Consensuslookupunit.h"
#include "Consensuspassunit.h"
#include "Consensusseenunit.h"
#include "Consensustabledunit.h"
#include "Platformunit.h"
#include "Wordsetunit.h"

namespace consensus {
namespace {

// One thread's working tables for the scans of items, reused from item to
// item.
struct TItemTables {
  TCandidates Candidates;
  TDirectSeen Direct;
  std::vector<std::int32_t> Firsts; // ScanTabled's table
  THashedSeen<std::uint32_t> Hashed32;
  THashedSeen<std::uint64_t> Hashed64;
  std::vector<std::size_t> Part;     // the item's non-zero words
  std::vector<std::uint64_t> Item;   // their values
  std::vector<std::uint64_t> Key;    // one consensus, over the item's parts
  std::vector<std::uint64_t> Union;  // sources sharing a target with the item
  std::vector<std::int32_t> Reached; // the same, listed
};

// The pairing of one frontier item with its sources. NW: the word count
// when it is a small constant, else 0 (then only the item's non-zero words,
// its parts, take part).
template <int NW> class TItemScan {
public:
  TItemScan(const TPassView& view, TItemTables& tables, TPendingSets& pending)
      : View(view), Tables(tables), Pending(pending), Width(static_cast<std::size_t>(view.Words)),
        SourceWords(static_cast<std::size_t>(view.SourceWords)), Candidates(tables.Candidates) {
    Tables.Key.resize(Width);
    Tables.Union.resize(SourceWords);
    Key = Tables.Key.data();
  }

  // Lists the consensus sets of B with sources first .. RowCount-1 that
  // neither B itself nor a known empty set is, once each, and queues them
  // for their lookups.
  void Scan(const std::uint64_t* B, std::int32_t first) {
    First = first;
    Load(B);
    Candidates.Start(Item.Count);
    // Sources sharing no target with B give the empty set. When B's targets
    // reach few sources, walk only those, through the columns.
    std::int32_t members = 0;
    std::int64_t reach = 0;
    ForEachBit(B, View.Words, [&](std::int32_t t) {
      ++members;
      reach += View.ColumnSizes[t];
    });
    Item.Members = members;
    if (members == 0) return; // every consensus is the empty B itself
    if constexpr (NW == 1) {
      if (View.KnownBits != nullptr) {
        ScanKnownBits(View, B[0], first, SourcesFromFirst(), View.Targets, Tables.Direct, Candidates);
        Queue();
        return;
      }
    }
    ScanSources(B, reach);
    Queue();
  }

private:
  const TPassView& View;
  TItemTables& Tables;
  TPendingSets& Pending;
  const std::size_t Width;
  const std::size_t SourceWords;
  TCandidates& Candidates;
  std::uint64_t* Key = nullptr;
  TItemParts Item{nullptr, nullptr, NW, 0};
  std::int32_t First = 0;    // the first source B is paired with
  std::size_t FirstWord = 0; // the word of First in a source set
  bool Gathered = false;     // B's consensus sets are told apart by number
  bool ManyFirsts = false;   // the last gathered item kept over a quarter of its sources

  void Load(const std::uint64_t* B) {
    Item.Words = B;
    if constexpr (NW == 0) {
      Tables.Part.clear();
      Tables.Item.clear();
      for (std::size_t w = 0; w < Width; ++w) {
        if (B[w] == 0) continue;
        Tables.Part.push_back(w);
        Tables.Item.push_back(B[w]);
      }
      Item = {Tables.Item.data(), Tables.Part.data(), Tables.Part.size(), 0};
    }
  }

  std::size_t SourcesFromFirst() const { return static_cast<std::size_t>(View.RowCount - First); }

  // Walks the sources that B's targets reach, through the columns, when that
  // reads less than every source's row would; numbers their consensus sets
  // when B has few enough targets.
  void ScanSources(const std::uint64_t* B, std::int64_t reach) {
    FirstWord = static_cast<std::size_t>(First) / 64;
    const auto parts = static_cast<std::int64_t>(Item.Count);
    const std::int64_t rowCost = static_cast<std::int64_t>(SourcesFromFirst()) * parts;
    const std::int64_t columnCost =
        Item.Members * static_cast<std::int64_t>(SourceWords - FirstWord) + reach * parts;
    Gathered = Item.Members <= GatheredMembers && HasBitGather();
    if (columnCost < rowCost) {
      ScanReached(B);
    } else if (Gathered) {
      ScanGatheredSources({First, nullptr, SourcesFromFirst()});
    } else {
      for (std::int32_t j = First; j < View.RowCount; ++j)
        AddConsensus(j);
    }
  }

  // Walks only the sources that share a target with B, found through the
  // columns; the first source sharing none gives the empty set.
  void ScanReached(const std::uint64_t* B) {
    std::uint64_t* reached = Tables.Union.data();
    std::fill(reached + FirstWord, reached + SourceWords, 0);
    ForEachBit(B, View.Words, [&](std::int32_t t) {
      const std::uint64_t* column = View.Columns + static_cast<std::size_t>(t) * SourceWords;
      for (std::size_t w = FirstWord; w < SourceWords; ++w)
        reached[w] |= column[w];
    });
    const std::uint64_t fromFirst = ~0ull >> (First % 64);
    reached[FirstWord] &= fromFirst;
    Tables.Reached.clear();
    ForEachBit(reached, static_cast<std::int32_t>(FirstWord), View.SourceWords,
               [&](std::int32_t j) { Tables.Reached.push_back(j); });
    if (Gathered) {
      ScanGatheredSources({First, Tables.Reached.data(), Tables.Reached.size()});
    } else {
      for (const std::int32_t j : Tables.Reached)
        AddConsensus(j);
    }
    if (!View.EmptyKnown) AddFirstUnreached(reached, fromFirst);
  }

  // Adds the empty set of the first source from First on that `reached`
  // lacks, if there is one.
  void AddFirstUnreached(const std::uint64_t* reached, std::uint64_t fromFirst) {
    for (std::size_t w = FirstWord; w < SourceWords; ++w) {
      const std::uint64_t unreached = ~reached[w] & (w == FirstWord ? fromFirst : ~0ull);
      if (unreached == 0) continue;
      const auto j = static_cast<std::int32_t>(64 * w) + std::countl_zero(unreached);
      if (j < View.RowCount) {
        std::fill(Key, Key + Item.Count, 0);
        if (Gathered) {
          Candidates.Append(Key, j);
        } else {
          Candidates.template Add<NW>(Key, j);
        }
      }
      return;
    }
  }

  // The consensus sets of `sources` by their numbers: in a table of first
  // sources for small items with many sources, else met one at a time.
  void ScanGatheredSources(const TSourceRun& sources) {
    if (Item.Members <= TabledMembers && (std::size_t{1} << Item.Members) <= 2 * sources.Count) {
      ScanTabled<NW>(View, Item, sources, Tables.Firsts, Candidates);
      return;
    }
    if (Item.Members > DirectMembers) {
      if (Item.Members <= 32) {
        ScanGathered<NW, false>(View, Item, sources, Tables.Hashed32, Candidates);
      } else {
        ScanGathered<NW, false>(View, Item, sources, Tables.Hashed64, Candidates);
      }
      return;
    }
    // The last item's share of first meetings predicts this one's.
    if (ManyFirsts) {
      ScanGathered<NW, true>(View, Item, sources, Tables.Direct, Candidates);
    } else {
      ScanGathered<NW, false>(View, Item, sources, Tables.Direct, Candidates);
    }
    ManyFirsts = static_cast<std::size_t>(Candidates.Count) * 4 > sources.Count;
  }

  // Adds the consensus of B with source j, over B's parts, unless it is B
  // itself (j holds all of B, and Results holds B) or an empty set that
  // Results holds.
  void AddConsensus(std::int32_t j) {
    const std::uint64_t* row = SourceRow(View, j, Width);
    std::uint64_t lost = 0;
    std::uint64_t kept = 0;
    for (std::size_t p = 0; p < Item.Count; ++p) {
      const std::uint64_t r = PartWord<NW>(row, Item.Part, p);
      Key[p] = Item.Words[p] & r;
      lost |= Item.Words[p] & ~r;
      kept |= Key[p];
    }
    if (lost != 0 && (kept != 0 || !View.EmptyKnown)) Candidates.template Add<NW>(Key, j);
  }

  // Moves the candidates, widened to whole sets, to the pending lookups.
  void Queue() {
    const auto count = static_cast<std::size_t>(Candidates.Count);
    const TPendingSets::TRoom room = Pending.Add(count, Width); // words outside the parts stay 0
    std::copy_n(Candidates.Sources.begin(), count, room.Sources);
    const auto hashWords = static_cast<std::int32_t>(NW > 0 ? NW : Width);
    for (std::size_t c = 0; c < count; ++c) {
      const std::uint64_t* compact = &Candidates.Keys[c * Item.Count];
      std::uint64_t* set = room.Words + c * Width;
      for (std::size_t p = 0; p < Item.Count; ++p)
        set[NW > 0 ? p : Item.Part[p]] = compact[p];
      room.Hashes[c] = HashWords(set, hashWords);
    }
  }
};

} // namespace
} // namespace consensus
