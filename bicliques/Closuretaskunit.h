// Closuretaskunit: the payload of the closure search's node tasks. A task
// is a list of nodes, each searched as its own subtree: a child that one
// thread hands to another, or the children not reached yet of an open node
// that a run gives another run. Each node goes with what its parent knew
// (its start, its dead attributes and its witnesses), so that the taker
// skips what the giver would have skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "Closurenodeunit.h"
#include "Searchtaskunit.h"

namespace closure {

// Starts a node task of `count` nodes.
TTaskWriter StartTask(std::int32_t count);
// Adds `node` to `task`: its start, extent size and four sets, as long as
// `context` has them.
void PutNode(TTaskWriter& task, const TContext& context, const TNode& node);
// The nodes of a task that StartTask and PutNode made for a search of
// `context`; throws std::runtime_error on other bytes.
std::vector<TOwnedNode> ReadNodes(TTaskReader& task, const TContext& context);

} // namespace closure
