// Consensuscandidateunit: TCandidates, the distinct consensus sets of one
// frontier item, each with the first source that produced it, as the scan of
// the item collects them.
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
#include "Wordsetunit.h"

namespace consensus {
namespace {

// Keys are the item's non-zero words only (every consensus is a part of the
// item). The table of slots starts empty for every item.
class TCandidates {
public:
  std::int32_t Count = 0;
  std::size_t Width = 0;           // words per key
  std::vector<std::uint64_t> Keys; // the first Count keys count; the rest is room
  std::vector<std::int32_t> Sources;

  // Starts the next item, whose keys have `width` words.
  void Start(std::size_t width) {
    Width = width;
    Count = 0;
    Hashes.clear();
    Table.NextStamp();
  }

  // Room for `extra` more keys.
  void Reserve(std::size_t extra) {
    const std::size_t keys = static_cast<std::size_t>(Count) + extra;
    if (Sources.size() < keys) {
      Sources.resize(2 * keys);
      Keys.resize(2 * keys * Width);
    } else if (Keys.size() < keys * Width) {
      Keys.resize(Sources.size() * Width);
    }
  }
  // Where the next key goes; Commit keeps it or not, without a branch.
  // Pre: Reserve made room for it.
  std::uint64_t* Next() { return &Keys[static_cast<std::size_t>(Count) * Width]; }
  void Commit(std::int32_t source, bool keep) {
    Sources[static_cast<std::size_t>(Count)] = source;
    Count += keep ? 1 : 0;
  }

  // Adds `key` unless the item has it already. NW: the key's word count when
  // it is a small constant, else 0 (then Width).
  template <int NW> void Add(const std::uint64_t* key, std::int32_t source) {
    const std::size_t width = NW > 0 ? NW : Width;
    const std::uint64_t hash = HashWords(key, static_cast<std::int32_t>(width));
    for (std::size_t at = hash & Table.Mask;; at = (at + 1) & Table.Mask) {
      TSlot& slot = Table.Slots[at];
      if (slot.Stamp != Table.Stamp) {
        slot = {Table.Stamp, static_cast<std::uint32_t>(Count)};
        Reserve(1);
        std::copy(key, key + width, Next());
        Hashes.push_back(hash);
        Commit(source, true);
        if (static_cast<std::size_t>(Count) * 2 > Table.Mask + 1) Grow();
        return;
      }
      const std::size_t index = slot.Index;
      if (Hashes[index] != hash) continue;
      const std::uint64_t* stored = &Keys[index * width];
      bool same = true;
      for (std::size_t w = 0; w < width; ++w)
        same &= stored[w] == key[w];
      if (same) return;
    }
  }

  // Adds a key known to be new to this item, without hashing it. An item
  // fills its candidates either all through Add or all through Append.
  void Append(const std::uint64_t* key, std::int32_t source) {
    Reserve(1);
    std::copy(key, key + Width, Next());
    Commit(source, true);
  }

private:
  struct TSlot {
    std::uint32_t Stamp;
    std::uint32_t Index;
  };
  std::vector<std::uint64_t> Hashes; // HashWords of each key
  TStampedSlots<TSlot> Table;

  void Grow() {
    const auto hash = [&](std::size_t k) { return Hashes[k]; };
    const auto slotOf = [&](std::size_t k) { return TSlot{Table.Stamp, static_cast<std::uint32_t>(k)}; };
    Table.Grow(static_cast<std::size_t>(Count), hash, slotOf);
  }
};

} // namespace
} // namespace consensus
