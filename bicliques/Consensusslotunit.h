// Consensusslotunit: TStampedSlots, the slots of an open-addressing table
// that each frontier item starts empty. A slot is free unless it bears the
// table's current stamp, so that emptying the table costs one new stamp
// instead of a pass over its slots.
//
// A part of the scan's own file: Consensusscanunit.cpp alone includes it.
// Its steps run for every source; with internal linkage the compiler weighs
// them as that file's own functions and inlines them into its loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace consensus {
namespace {

// TSlot: the slot, with a std::uint32_t Stamp; a value-initialised slot is
// free under every stamp but 0, which the table never uses.
template <typename TSlot> struct TStampedSlots {
  std::vector<TSlot> Slots = std::vector<TSlot>(64, TSlot{});
  std::size_t Mask = 63;   // the slots in use: a power of two, less one
  std::uint32_t Stamp = 0; // the current stamp

  // Frees every slot.
  void NextStamp() {
    if (++Stamp == 0) { // wrapped: old stamps could match again
      std::fill(Slots.begin(), Slots.end(), TSlot{});
      Stamp = 1;
    }
  }

  // Doubles the slots in use and places the table's `count` entries again:
  // entry k probes from hash(k) and takes slotOf(k) (under the new stamp).
  template <typename THash, typename TSlotOf> void Grow(std::size_t count, THash&& hash, TSlotOf&& slotOf) {
    Mask = 2 * Mask + 1;
    if (Slots.size() < Mask + 1) Slots.resize(Mask + 1, TSlot{});
    NextStamp();
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t at = hash(k) & Mask;
      while (Slots[at].Stamp == Stamp)
        at = (at + 1) & Mask;
      Slots[at] = slotOf(k);
    }
  }
};

} // namespace
} // namespace consensus
