// Consensuspassunit: what one consensus pass reads (TPassView) and what a
// scan of a run of its frontier items finds (TFound), shared by the units of
// the scan.
#pragma once

#include <cstdint>
#include <vector>

#include "Runcontrolunit.h"
#include "Wordsettableunit.h"

// What one pass reads; nothing here changes while the pass runs. Sets are
// packed as Wordsetunit describes.
struct TPassView {
  std::int32_t RowCount;
  std::int32_t Words;              // words per target set
  std::int32_t SourceWords;        // words per source set
  const std::uint64_t* Rows;       // RowCount sets of Words words
  const std::uint64_t* Columns;    // one source set per target
  const std::int32_t* ColumnSizes; // sources per target
  const TWordSetTable* Known;      // every set of Results
  const TWordSetTable* PassNew;    // the new sets of this pass found so far
  const std::uint32_t* Frontier;   // the Known ids of the frontier's sets, in list order
  const std::int32_t* Tags;        // the frontier's Tags
  bool EmptyKnown;                 // the empty set is in Results
  // With at most KnownBitsTargets targets: a bit per possible target set,
  // set for the sets of Results (bit w >> (64 - targets) for the set of
  // word w); else null.
  const std::uint64_t* KnownBits;
  std::int32_t Targets;       // number of targets
  const TRunControl* Control; // a stop request ends the scan early
};

// Most target sets a scan meets are in Results. When there are this few
// targets, a bit per possible set answers that at once.
constexpr std::int32_t KnownBitsTargets = 22;

// The sets a scan found that neither Results nor PassNew holds, each once,
// numbered in the order of their first production, with the source of that
// production.
struct TFound {
  // `merged`: the finds go on into another table, which wants their hashes.
  TFound(std::int32_t words, bool merged) : Sets(words), KeepHashes(merged) {}
  TWordSetTable Sets;
  bool KeepHashes;
  std::vector<std::uint64_t> Hashes; // HashWords of each set, when KeepHashes
  std::vector<std::int32_t> Sources;
};
