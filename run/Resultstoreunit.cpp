#include "Resultstoreunit.h"

#include <algorithm>

#include "Poslistunit.h"

namespace {

std::int32_t CountOf(const TVertexSet& set, std::int32_t size) {
  return set.Words != nullptr ? CountBits(set.Words, WordCount(size)) : set.Count;
}

} // namespace

TResultStore::TResultStore(std::shared_ptr<const TMatrix> matrix) : Graph(std::move(matrix)) {
  Starts.Add(0);
}

std::int64_t TResultStore::Bytes() const {
  return static_cast<std::int64_t>(Members.Bytes() + Starts.Bytes() + SourceCounts.Bytes() +
                                   Order.capacity() * sizeof(std::int64_t));
}

void TResultStore::Add(std::span<const std::int32_t> sources, std::span<const std::int32_t> targets) {
  std::int32_t* next = Members.Extend(sources.size() + targets.size());
  next = std::copy(sources.begin(), sources.end(), next);
  std::copy(targets.begin(), targets.end(), next);
  Starts.Add(static_cast<std::int64_t>(Members.size()));
  SourceCounts.Add(static_cast<std::int32_t>(sources.size()));
}

void TResultStore::Add(const TVertexSet& sources, const TVertexSet& targets) {
  const auto sourceCount = static_cast<std::size_t>(CountOf(sources, Graph->Sources));
  const auto targetCount = static_cast<std::size_t>(CountOf(targets, Graph->Targets));
  std::int32_t* next = Members.Extend(sourceCount + targetCount);
  ForEachMember(sources, Graph->Sources, [&next](std::int32_t v) { *next++ = v; });
  ForEachMember(targets, Graph->Targets, [&next](std::int32_t v) { *next++ = v; });
  Starts.Add(static_cast<std::int64_t>(Members.size()));
  SourceCounts.Add(static_cast<std::int32_t>(sourceCount));
}

void TResultStore::Take(std::span<TResultStore> others) {
  std::size_t members = Members.size();
  std::size_t results = SourceCounts.size();
  for (const TResultStore& other : others) {
    members += other.Members.size();
    results += other.SourceCounts.size();
  }
  // Room for all at once: the sets are copied once, and each store is freed
  // as soon as it is copied.
  Members.Reserve(members);
  Starts.Reserve(results + 1);
  SourceCounts.Reserve(results);
  for (TResultStore& other : others) {
    const std::int64_t shift = Starts.back();
    std::copy(other.Members.begin(), other.Members.end(), Members.Extend(other.Members.size()));
    for (std::size_t k = 1; k < other.Starts.size(); ++k)
      Starts.Add(other.Starts[k] + shift);
    std::copy(other.SourceCounts.begin(), other.SourceCounts.end(),
              SourceCounts.Extend(other.SourceCounts.size()));
    other.Members.Clear();
    other.Starts.Clear();
    other.Starts.Add(0);
    other.SourceCounts.Clear();
  }
}

void TResultStore::Permute(std::span<const std::int64_t> order) {
  std::vector<std::int64_t> places(order.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    places[k] = static_cast<std::int64_t>(Place(order[k]));
  Order = std::move(places);
}

TStoreCollector::TStoreCollector(std::shared_ptr<const TMatrix> matrix, std::int32_t workers,
                                 std::int64_t memoryBudget)
    : Share(memoryBudget / 2 / workers) {
  Stores.reserve(static_cast<std::size_t>(workers));
  for (std::int32_t w = 0; w < workers; ++w)
    Stores.emplace_back(matrix);
}

TResultStore TStoreCollector::Join() {
  if (Stores.size() == 1) return std::move(Stores.front());
  TResultStore joined(Stores.front().SharedMatrix());
  joined.Take(Stores);
  return joined;
}
