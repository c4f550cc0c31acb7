// Resultstoreunit: the results of a run held as sets, once. Every face that
// shows or derives something from a run (the result text in any format, the
// window's panes and lattice, the Python module's iteration, covers) reads
// the sets from here; nothing parses result lines back.
//
// Layout (a ragged list in one arena, as a CSR matrix keeps its rows): the
// result in place p is Members[Starts[p] .. Starts[p + 1]), its sources
// first (SourceCounts[p] of them), then its targets, each side ascending
// vertex numbers counting from 0. Results are read in an order of places
// (Order), which ordering the results sets without moving them. About 12
// bytes a result plus 4 a member, and 8 a result once ordered.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "Engineunit.h"
#include "Mappedarrayunit.h"
#include "Matrixunit.h"

class TResultStore {
public:
  // The results of a run over `matrix`, which the store shares: it is the
  // names table every view of the store shows the vertices by.
  explicit TResultStore(std::shared_ptr<const TMatrix> matrix);

  std::int64_t Count() const { return static_cast<std::int64_t>(SourceCounts.size()); }
  // The sides of result k, counting in the store's order.
  std::span<const std::int32_t> Sources(std::int64_t k) const {
    const std::size_t at = Place(k);
    return {Members.data() + Starts[at], static_cast<std::size_t>(SourceCounts[at])};
  }
  std::span<const std::int32_t> Targets(std::int64_t k) const {
    const std::size_t at = Place(k);
    const std::int64_t first = Starts[at] + SourceCounts[at];
    return {Members.data() + first, static_cast<std::size_t>(Starts[at + 1] - first)};
  }
  const TMatrix& Matrix() const { return *Graph; }
  const std::shared_ptr<const TMatrix>& SharedMatrix() const { return Graph; }
  // Bytes the sets take.
  std::int64_t Bytes() const;

  // Appends one result, last in the order. Pre: each side ascending, its
  // vertices below the matrix's count of that side; not yet ordered.
  void Add(std::span<const std::int32_t> sources, std::span<const std::int32_t> targets);
  // Appends one result as an engine hands it out.
  void Add(const TVertexSet& sources, const TVertexSet& targets);
  // Moves every result of each of `others` (over the same matrix) to the
  // end of this store, in turn, leaving them empty. Pre: none is ordered.
  void Take(std::span<TResultStore> others);

  // Reorders the results by `order`: result k becomes the one that was
  // order[k]. Pre: `order` is a permutation of [0, Count()).
  void Permute(std::span<const std::int64_t> order);

private:
  std::shared_ptr<const TMatrix> Graph;
  // In mapped pages: millions of results grow without copies of the sets.
  TMappedArray<std::int32_t> Members;
  TMappedArray<std::int64_t> Starts; // Count() + 1 once a result is added
  TMappedArray<std::int32_t> SourceCounts;
  std::vector<std::int64_t> Order; // places in order; empty: in the order added

  std::size_t Place(std::int64_t k) const {
    return static_cast<std::size_t>(Order.empty() ? k : Order[static_cast<std::size_t>(k)]);
  }
};

// The result side as a view an engine would hand out, for code written
// against TVertexSet (the line formats). Valid while the span is.
inline TVertexSet SideView(std::span<const std::int32_t> side) {
  return TVertexSet{nullptr, side.data(), static_cast<std::int32_t>(side.size())};
}

// Thrown when the results would take more memory than the run may give
// them: the caller takes the path that sorts on disk instead.
class TStoreFull : public std::runtime_error {
public:
  TStoreFull() : std::runtime_error("the results do not fit in the memory budget") {}
};

// Collects the results a run's Stream hands out on several workers, each
// into a store of its own, and joins them once the run has ended. The
// stores, joined and ordered, take at most about `memoryBudget` bytes: Add
// throws TStoreFull beyond a worker's share of it (joining and ordering
// take about as much again for a moment).
//
// Threads: Add of one worker from one thread at a time, different workers
// at once; Join once, after the run.
class TStoreCollector {
public:
  TStoreCollector(std::shared_ptr<const TMatrix> matrix, std::int32_t workers, std::int64_t memoryBudget);

  void Add(std::int32_t worker, const TVertexSet& sources, const TVertexSet& targets) {
    TResultStore& store = Stores[static_cast<std::size_t>(worker)];
    store.Add(sources, targets);
    if (store.Bytes() > Share) throw TStoreFull();
  }
  // Every worker's results in one store, worker 0's first.
  TResultStore Join();

private:
  std::vector<TResultStore> Stores;
  std::int64_t Share; // of the budget, per worker
};
