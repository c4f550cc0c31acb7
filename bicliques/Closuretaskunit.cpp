#include "Closuretaskunit.h"

#include <cstddef>
#include <span>

namespace closure {

TTaskWriter StartTask(std::int32_t count) {
  TTaskWriter task(TTaskEngine::Closure, TTaskForm::Node);
  task.Put(count);
  return task;
}

void PutNode(TTaskWriter& task, const TContext& context, const TNode& node) {
  const auto ow = static_cast<std::size_t>(context.ObjectWords);
  const auto aw = static_cast<std::size_t>(context.AttributeWords);
  task.Put(node.Start);
  task.Put(node.ExtentSize);
  task.Put(std::span(node.Extent, ow));
  task.Put(std::span(node.Intent, aw));
  task.Put(std::span(node.Dead, aw));
  task.Put(std::span(node.Witness, static_cast<std::size_t>(context.Attributes)));
}

std::vector<TOwnedNode> ReadNodes(TTaskReader& task, const TContext& context) {
  const auto ow = static_cast<std::size_t>(context.ObjectWords);
  const auto aw = static_cast<std::size_t>(context.AttributeWords);
  const auto attributes = static_cast<std::size_t>(context.Attributes);
  const std::size_t each =
      2 * sizeof(std::int32_t) + (ow + 2 * aw) * sizeof(std::uint64_t) + attributes * sizeof(std::int32_t);
  const std::int32_t count = task.Int32();
  // The size is checked before anything is made of a count read from bytes.
  if (count < 0 || task.Left() != static_cast<std::size_t>(count) * each) TTaskReader::Refuse();
  std::vector<TOwnedNode> nodes(static_cast<std::size_t>(count));
  for (TOwnedNode& node : nodes) {
    node.Start = task.Int32();
    node.ExtentSize = task.Int32();
    node.Extent.resize(ow);
    node.Intent.resize(aw);
    node.Dead.resize(aw);
    node.Witness.resize(attributes);
    task.Get(std::span(node.Extent));
    task.Get(std::span(node.Intent));
    task.Get(std::span(node.Dead));
    task.Get(std::span(node.Witness));
    if (node.Start < 0 || node.Start > context.Attributes || node.ExtentSize < 0) TTaskReader::Refuse();
  }
  task.End();
  return nodes;
}

} // namespace closure
