// Consensuslookupunit: TPendingSets, the candidates of several frontier
// items waiting for their lookups, and the lookups that move the new ones
// into a scan's finds. The tables looked in are large and most lookups miss
// the processor's cache: looked up in batches, each lookup can fetch its
// memory well before it needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Consensuspassunit.h"

namespace consensus {

// Candidates wait for their lookups in batches of this size.
constexpr std::size_t Batch = 512;

class TPendingSets {
public:
  // Where the words, hashes and sources of sets added at once go.
  struct TRoom {
    std::uint64_t* Words;
    std::uint64_t* Hashes;
    std::int32_t* Sources;
  };

  std::size_t Count() const { return Sources.size(); }

  // Room for `count` more sets of `width` words, every word 0. The caller
  // fills in each set, its HashWords of the pass's word count and its source.
  // One resize of each array for all of them.
  TRoom Add(std::size_t count, std::size_t width) {
    const std::size_t start = Sources.size();
    Words.resize((start + count) * width, 0);
    Hashes.resize(start + count);
    Sources.resize(start + count);
    return {Words.data() + start * width, Hashes.data() + start, Sources.data() + start};
  }

  // Looks the pending sets up, in order, and moves those that neither
  // Results, the pass's earlier scans nor `found` hold into `found`; then
  // none is pending.
  void Flush(const TPassView& view, TFound& found);

private:
  std::vector<std::uint64_t> Words; // the pending sets, whole
  std::vector<std::uint64_t> Hashes;
  std::vector<std::int32_t> Sources;
  // The pending sets (by their place) still open after each step of Flush:
  // those the cache below does not know, of those the ones Results lacks,
  // and of those the ones the pass has not found yet.
  std::vector<std::uint32_t> Uncached;
  std::vector<std::uint32_t> Unknown;
  std::vector<std::uint32_t> Fresh;
  // Sets lately found in Results, one per entry by hash: consecutive items
  // meet many of the same sets, and the cache answers without the large
  // table's two memory reads. An entry's hash 0 marks it empty (a set whose
  // hash is 0 is just never cached).
  std::vector<std::uint64_t> CachedHashes;
  std::vector<std::uint64_t> CachedWords;

  void ListUncached(std::size_t width);
  void LookUpKnown(const TWordSetTable& known, std::size_t width);
  void LookUpPassNew(const TWordSetTable& passNew, std::size_t width);
  void MoveFresh(TFound& found, std::size_t width) const;
};

} // namespace consensus
