#include "Resultstoreunit.h"

#include "Poslistunit.h"

TResultStore::TResultStore(std::shared_ptr<const TMatrix> matrix) : Graph(std::move(matrix)) {}

std::int64_t TResultStore::Bytes() const {
  return static_cast<std::int64_t>(Members.capacity() * sizeof(std::int32_t) +
                                   Starts.capacity() * sizeof(std::int64_t) +
                                   SourceCounts.capacity() * sizeof(std::int32_t));
}

void TResultStore::Add(std::span<const std::int32_t> sources, std::span<const std::int32_t> targets) {
  Members.insert(Members.end(), sources.begin(), sources.end());
  Members.insert(Members.end(), targets.begin(), targets.end());
  Starts.push_back(static_cast<std::int64_t>(Members.size()));
  SourceCounts.push_back(static_cast<std::int32_t>(sources.size()));
}

void TResultStore::Add(const TVertexSet& sources, const TVertexSet& targets) {
  const auto before = Members.size();
  ForEachMember(sources, Graph->Sources, [this](std::int32_t v) { Members.push_back(v); });
  SourceCounts.push_back(static_cast<std::int32_t>(Members.size() - before));
  ForEachMember(targets, Graph->Targets, [this](std::int32_t v) { Members.push_back(v); });
  Starts.push_back(static_cast<std::int64_t>(Members.size()));
}

void TResultStore::Take(TResultStore& other) {
  if (Count() == 0) {
    std::swap(Members, other.Members);
    std::swap(Starts, other.Starts);
    std::swap(SourceCounts, other.SourceCounts);
  } else {
    const std::int64_t shift = Starts.back();
    Members.insert(Members.end(), other.Members.begin(), other.Members.end());
    for (std::size_t k = 1; k < other.Starts.size(); ++k)
      Starts.push_back(other.Starts[k] + shift);
    SourceCounts.insert(SourceCounts.end(), other.SourceCounts.begin(), other.SourceCounts.end());
  }
  other.Members = {};
  other.Starts = {0};
  other.SourceCounts = {};
}

void TResultStore::Permute(std::span<const std::int64_t> order) {
  std::vector<std::int32_t> members;
  members.reserve(Members.size());
  std::vector<std::int64_t> starts;
  starts.reserve(Starts.size());
  starts.push_back(0);
  std::vector<std::int32_t> sourceCounts;
  sourceCounts.reserve(SourceCounts.size());
  for (const std::int64_t k : order) {
    const auto at = static_cast<std::size_t>(k);
    members.insert(members.end(), Members.begin() + Starts[at], Members.begin() + Starts[at + 1]);
    starts.push_back(static_cast<std::int64_t>(members.size()));
    sourceCounts.push_back(SourceCounts[at]);
  }
  Members = std::move(members);
  Starts = std::move(starts);
  SourceCounts = std::move(sourceCounts);
}

TStoreCollector::TStoreCollector(std::shared_ptr<const TMatrix> matrix, std::int32_t workers,
                                 std::int64_t memoryBudget)
    : Share(memoryBudget / 2 / workers) {
  Stores.reserve(static_cast<std::size_t>(workers));
  for (std::int32_t w = 0; w < workers; ++w)
    Stores.emplace_back(matrix);
}

TResultStore TStoreCollector::Join() {
  TResultStore joined(Stores.front().SharedMatrix());
  for (TResultStore& store : Stores)
    joined.Take(store);
  return joined;
}
