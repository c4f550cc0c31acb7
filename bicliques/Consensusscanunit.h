// Consensusscanunit: the inner work of one consensus pass over a run of
// frontier items. Each item B is paired with every source after its Tag; the
// intersections that Results lacks, and that earlier scans of the pass have
// not found, are collected once each, in visiting order (item, then source),
// with the source that first produced them.
//
// Several scans may run at once on different runs of items: they share only
// the read-only TPassView (Consensuspassunit), and each has its own
// TScanTables and TFound.
#pragma once

#include <cstdint>
#include <memory>

#include "Consensuspassunit.h"

// One thread's working tables, reused from scan to scan.
class TScanTables {
public:
  TScanTables();
  ~TScanTables();
  TScanTables(const TScanTables&) = delete;
  TScanTables& operator=(const TScanTables&) = delete;

  struct TState;
  std::unique_ptr<TState> State;
};

// Scans frontier items begin .. end-1 into `found`, which holds nothing or
// the finds of scans of the same pass over earlier items (none in PassNew);
// stops early, with `found` incomplete, on a stop request.
void ScanFrontier(const TPassView& view, std::int32_t begin, std::int32_t end, TScanTables& tables,
                  TFound& found);
