#include "Resultstoreunit.h"

#include "Poslistunit.h"

namespace {

std::int32_t CountOf(const TVertexSet& set, std::int32_t size) {
  return set.Words != nullptr ? CountBits(set.Words, WordCount(size)) : set.Count;
}

} // namespace

TResultStore::TResultStore(std::shared_ptr<const TMatrix> matrix) : Graph(std::move(matrix)) {}

std::int64_t TResultStore::Bytes() const {
  return static_cast<std::int64_t>(
      Members.capacity() * sizeof(std::int32_t) + Starts.capacity() * sizeof(std::int64_t) +
      SourceCounts.capacity() * sizeof(std::int32_t) + Order.capacity() * sizeof(std::int64_t));
}

void TResultStore::Add(std::span<const std::int32_t> sources, std::span<const std::int32_t> targets) {
  Members.insert(Members.end(), sources.begin(), sources.end());
  Members.insert(Members.end(), targets.begin(), targets.end());
  Starts.push_back(static_cast<std::int64_t>(Members.size()));
  SourceCounts.push_back(static_cast<std::int32_t>(sources.size()));
}

void TResultStore::Add(const TVertexSet& sources, const TVertexSet& targets) {
  const auto sourceCount = static_cast<std::size_t>(CountOf(sources, Graph->Sources));
  const auto targetCount = static_cast<std::size_t>(CountOf(targets, Graph->Targets));
  const std::size_t first = Members.size();
  Members.resize(first + sourceCount + targetCount);
  std::int32_t* next = Members.data() + first;
  ForEachMember(sources, Graph->Sources, [&next](std::int32_t v) { *next++ = v; });
  ForEachMember(targets, Graph->Targets, [&next](std::int32_t v) { *next++ = v; });
  Starts.push_back(static_cast<std::int64_t>(Members.size()));
  SourceCounts.push_back(static_cast<std::int32_t>(sourceCount));
}

void TResultStore::Take(std::span<TResultStore> others) {
  std::size_t members = Members.size();
  std::size_t results = SourceCounts.size();
  for (const TResultStore& other : others) {
    members += other.Members.size();
    results += other.SourceCounts.size();
  }
  // Room for all at once: the arena is copied once, and each store is freed
  // as soon as it is copied.
  Members.reserve(members);
  Starts.reserve(results + 1);
  SourceCounts.reserve(results);
  for (TResultStore& other : others) {
    const std::int64_t shift = Starts.back();
    Members.insert(Members.end(), other.Members.begin(), other.Members.end());
    for (std::size_t k = 1; k < other.Starts.size(); ++k)
      Starts.push_back(other.Starts[k] + shift);
    SourceCounts.insert(SourceCounts.end(), other.SourceCounts.begin(), other.SourceCounts.end());
    other.Members = {};
    other.Starts = {0};
    other.SourceCounts = {};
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
