// Consensusseenunit: the numbers one frontier item has met. An item of at
// most 64 targets numbers its consensus sets (Consensusgatherunit) and
// remembers the numbers it met instead of the sets. Both tables here start
// an item with Start and then answer First; a scan's loop asks through the
// cursor that Open hands it and gives back with Close.
//
// A part of the scan's own file: Consensusscanunit.cpp alone includes it.
// Its steps run for every source; with internal linkage the compiler weighs
// them as that file's own functions and inlines them into its loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Consensusslotunit.h"

namespace consensus {
namespace {

// Items of at most this many targets: one bit per number (2 MiB at most).
// The numbers an item meets are few and cluster, so the bits it touches stay
// in a few cache lines; the item clears only the words it set.
constexpr std::int32_t DirectMembers = 24;

class TDirectSeen {
public:
  // Pre: the item meets at most `numbers` numbers.
  void Start(std::int32_t members, std::size_t numbers) {
    const std::size_t words = std::max<std::size_t>(1, (std::size_t{1} << members) / 64);
    if (Held >= Bits.size()) {
      std::fill(Bits.begin(), Bits.end(), 0);
    } else {
      for (std::size_t k = 0; k < Held; ++k)
        Bits[Touched[k] / 64] = 0;
    }
    Held = 0;
    if (Bits.size() < words) Bits.resize(words, 0);
    if (Touched.size() < numbers) Touched.resize(numbers);
  }
  // First on local copies of the tables' state, for a scan's loop: the
  // count of numbers met stays in a register, as it could not while stores to
  // the bits might change it. Close hands the count back.
  class TCursor {
  public:
    explicit TCursor(TDirectSeen& seen)
        : Bits(seen.Bits.data()), Touched(seen.Touched.data()), Held(seen.Held) {}
    // True when `index` was not met before in this item; it is met from now
    // on. No branch: the answer is as hard to guess as a coin.
    bool First(std::uint64_t index) {
      std::uint64_t& word = Bits[index / 64];
      const std::uint64_t bit = std::uint64_t{1} << (index % 64);
      const bool first = (word & bit) == 0;
      word |= bit;
      Touched[Held] = index;
      Held += first ? 1 : 0;
      return first;
    }

  private:
    friend class TDirectSeen;
    std::uint64_t* Bits;
    std::uint64_t* Touched;
    std::size_t Held;
  };
  TCursor Open() { return TCursor(*this); }
  void Close(const TCursor& cursor) { Held = cursor.Held; }
  bool First(std::uint64_t index) {
    TCursor cursor(*this);
    const bool first = cursor.First(index);
    Close(cursor);
    return first;
  }

private:
  std::vector<std::uint64_t> Bits;
  std::vector<std::uint64_t> Touched; // the numbers met since Start: Held of them
  std::size_t Held = 0;
};

// Larger items: an open-addressing set of numbers, emptied for every item.
// TIndex holds a number; the narrower it is, the more slots share a cache
// line.
template <typename TIndex> class THashedSeen {
public:
  void Start(std::int32_t, std::size_t) {
    Table.Mask = 63; // a small item probes few cache lines
    Held.clear();
    Table.NextStamp();
  }
  // The cursor of a scan's loop: the tables themselves.
  THashedSeen& Open() { return *this; }
  void Close(const THashedSeen&) {}
  bool First(std::uint64_t number) {
    const auto index = static_cast<TIndex>(number);
    for (std::size_t at = Hash(index) & Table.Mask;; at = (at + 1) & Table.Mask) {
      TSlot& slot = Table.Slots[at];
      if (slot.Stamp != Table.Stamp) {
        slot = {index, Table.Stamp};
        Held.push_back(index);
        if (Held.size() * 2 > Table.Mask + 1) Grow();
        return true;
      }
      if (slot.Index == index) return false;
    }
  }

private:
  struct TSlot {
    TIndex Index;
    std::uint32_t Stamp;
  };
  TStampedSlots<TSlot> Table;
  std::vector<TIndex> Held; // the numbers of the current item

  static std::size_t Hash(TIndex index) {
    return static_cast<std::size_t>((index * 0x9E3779B97F4A7C15ull) >> 32);
  }
  void Grow() {
    const auto hash = [&](std::size_t k) { return Hash(Held[k]); };
    const auto slotOf = [&](std::size_t k) { return TSlot{Held[k], Table.Stamp}; };
    Table.Grow(Held.size(), hash, slotOf);
  }
};

} // namespace
} // namespace consensus
