// Closuresearchunit: the search of the closure engine on several threads.
// Each worker of a search team (Searchteamunit) expands nodes depth first
// (Closurenodeunit), hands children to threads that wait, and gives other
// runs the rest of its shallowest open node (Closuretaskunit). The engine
// (Closureunit) prepares the matrix as a TContext and keeps what the search
// found for its read-back.
#pragma once

#include <cstdint>
#include <vector>

#include "Closurenodeunit.h"
#include "Engineunit.h"
#include "Runcontrolunit.h"

namespace closure {

// What a search found when it stored its results.
struct TFound {
  std::vector<std::uint64_t> Sets; // stored intents, AttributeWords words each
  std::vector<std::int32_t> Steps; // per stored intent: depth, attribute (see Closurenodeunit.h)
  std::int64_t Count = 0;          // results, stored or streamed
};

// Searches every closed pair of `context` that its bounds admit, on
// config.Threads workers, and hands each to config.Stream or stores it.
// Throws TCancelled on a stop request, or the first exception of any worker,
// once every worker has ended. Borrows `context` and `control` for the call.
TFound Search(const TContext& context, const TRunConfig& config, TRunControl& control);

} // namespace closure
