// The scan walks its run of frontier items one at a time (TItemScan) and
// looks up their candidates a batch at a time (TPendingSets).
#include "Consensusscanunit.h"

#include "Consensusitemscanunit.h"
#include "Consensuslookupunit.h"

struct TScanTables::TState {
  consensus::TItemTables Items;
  consensus::TPendingSets Pending; // the candidates of several items, awaiting their lookups
};

TScanTables::TScanTables() : State(std::make_unique<TState>()) {}
TScanTables::~TScanTables() = default;

namespace {

// ScanFrontier for sets of NW words (0: any other count).
template <int NW>
void ScanItems(const TPassView& view, std::int32_t begin, std::int32_t end, TScanTables::TState& state,
               TFound& found) {
  consensus::TItemScan<NW> scan(view, state.Items, state.Pending);
  for (std::int32_t f = begin; f < end && !view.Control->StopRequested(); ++f) {
    // A set is paired only with sources after its Tag: pairs with earlier
    // sources were formed when those sources' sets were themselves the frontier.
    const std::int32_t first = view.Tags[f] + 1;
    if (first >= view.RowCount) continue;
    scan.Scan(view.Known->Set(view.Frontier[f]), first);
    if (state.Pending.Count() >= consensus::Batch) state.Pending.Flush(view, found);
  }
  state.Pending.Flush(view, found);
}

} // namespace

void ScanFrontier(const TPassView& view, std::int32_t begin, std::int32_t end, TScanTables& tables,
                  TFound& found) {
  TScanTables::TState& state = *tables.State;
  switch (view.Words) {
  case 1:
    return ScanItems<1>(view, begin, end, state, found);
  case 2:
    return ScanItems<2>(view, begin, end, state, found);
  case 3:
    return ScanItems<3>(view, begin, end, state, found);
  case 4:
    return ScanItems<4>(view, begin, end, state, found);
  default:
    return ScanItems<0>(view, begin, end, state, found);
  }
}
