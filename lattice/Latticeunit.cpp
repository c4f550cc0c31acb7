#include "Latticeunit.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "Resultlineunit.h"

TLattice LatticeOfResults(const TResultStore& store, std::span<const std::int64_t> nodes) {
  const TResultLines format(store.Matrix(), TLineFormat::Text);
  TLattice lattice;
  lattice.Results.assign(nodes.begin(), nodes.end());
  lattice.Lines.reserve(nodes.size());
  lattice.Sides.reserve(nodes.size());
  for (const std::int64_t k : nodes) {
    const auto sources = store.Sources(k);
    const auto targets = store.Targets(k);
    format.Append(lattice.Lines.emplace_back(), SideView(sources), SideView(targets));
    lattice.Sides.push_back({{sources.begin(), sources.end()}, {targets.begin(), targets.end()}});
  }
  lattice.Covers = Covers(store.Matrix(), lattice.Sides);
  return lattice;
}

TLattice LatticeOfResults(const TResultStore& store) {
  std::vector<std::int64_t> every(static_cast<std::size_t>(store.Count()));
  std::iota(every.begin(), every.end(), 0);
  return LatticeOfResults(store, every);
}

std::vector<std::int32_t> SourceCounts(const TResultStore& store) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(store.Count()));
  for (std::int64_t k = 0; k < store.Count(); ++k)
    counts[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(store.Sources(k).size());
  return counts;
}

std::int32_t IcebergMinSources(std::span<const std::int32_t> sourceCounts, std::int64_t limit) {
  if (static_cast<std::int64_t>(sourceCounts.size()) <= limit) return 0;
  // Results by number of sources, from the most down: the bound stops just
  // before the number that would let the iceberg pass the limit.
  std::map<std::int32_t, std::int64_t, std::greater<>> bySize;
  for (const std::int32_t count : sourceCounts)
    ++bySize[count];
  std::int64_t kept = 0;
  std::int32_t bound = bySize.begin()->first + 1;
  for (const auto& [size, results] : bySize) {
    if (kept + results > limit) break;
    kept += results;
    bound = size;
  }
  return bound;
}
