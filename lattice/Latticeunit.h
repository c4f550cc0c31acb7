// Latticeunit: listed results of a run's store as the nodes of the lattice's
// diagram, in the order of the sorted result text, with the covers between
// them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Coverunit.h"
#include "Resultstoreunit.h"

struct TLattice {
  // Node i: result Results[i] of the store, its text line and its sides;
  // ascending by place, so by line.
  std::vector<std::int64_t> Results;
  std::vector<std::string> Lines;
  std::vector<TBicliqueSides> Sides;
  // Between node places, ascending (Coverunit).
  std::vector<TCover> Covers;

  std::int32_t Count() const { return static_cast<std::int32_t>(Sides.size()); }
};

// The results of `store` at the places `nodes` (ascending) as a lattice's
// nodes, with their covers. Pre: the store is in the sorted text's order,
// fewer than 2^31 nodes, and every result between two nodes is a node (as
// an iceberg, or size bounds, keep).
TLattice LatticeOfResults(const TResultStore& store, std::span<const std::int64_t> nodes);
// Every result of `store` as a node.
TLattice LatticeOfResults(const TResultStore& store);

// The number of sources of each result of `store`, in its order.
std::vector<std::int32_t> SourceCounts(const TResultStore& store);

// The smallest minimum number of sources that leaves at most `limit` of the
// results whose numbers of sources are `sourceCounts`: an iceberg of at most
// `limit` nodes. 0 when all of them fit. Pre: limit >= 0.
std::int32_t IcebergMinSources(std::span<const std::int32_t> sourceCounts, std::int64_t limit);
