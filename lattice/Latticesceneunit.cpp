#include "Latticesceneunit.h"

#include <algorithm>
#include <cmath>

#include "Latticeunit.h"

namespace {

// Characters of UTF-8 text: its bytes other than continuation bytes.
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

TLatticeScene LatticeScene(const TResultStore& store, std::int32_t minSources, TNodeLabels labels,
                           const TSceneSizes& sizes, std::int64_t aim, std::int64_t limit) {
  const std::vector<std::int32_t> counts = SourceCounts(store);
  TLatticeScene scene;
  scene.Results = store.Count();
  scene.MinSources = minSources >= 0 ? minSources : IcebergMinSources(counts, aim);
  const auto kept =
      std::count_if(counts.begin(), counts.end(), [&](std::int32_t n) { return n >= scene.MinSources; });
  if (kept > limit) {
    scene.Refused = std::to_string(kept) + " nodes are too many to draw (at most " + std::to_string(limit) +
                    "); raise the minimum of sources to " + std::to_string(IcebergMinSources(counts, limit)) +
                    ".";
    return scene;
  }

  for (std::int64_t k = 0; k < store.Count(); ++k)
    if (counts[static_cast<std::size_t>(k)] >= scene.MinSources) scene.Lines.push_back(k);
  const TLattice lattice = LatticeOfResults(store, scene.Lines);
  scene.Diagram = Diagram(store.Matrix(), lattice, labels);
  if (scene.Diagram.AddedBottom) scene.Lines.push_back(-1);

  const std::int32_t most = scene.Diagram.Sources.empty() ? 0
                                                          : *std::max_element(scene.Diagram.Sources.begin(),
                                                                              scene.Diagram.Sources.end());
  std::vector<double> widths;
  for (std::int32_t v = 0; v < scene.Diagram.Count(); ++v) {
    const auto at = static_cast<std::size_t>(v);
    const double share = most == 0 ? 0 : std::sqrt(static_cast<double>(scene.Diagram.Sources[at]) / most);
    scene.Diameters.push_back(sizes.SmallNode + (sizes.LargeNode - sizes.SmallNode) * share);
    widths.push_back(std::max(scene.Diameters.back(),
                              static_cast<double>(Characters(scene.Diagram.Labels[at])) * sizes.CharWidth));
  }
  scene.Layout = LayeredLayout(scene.Diagram.Count(), scene.Diagram.Edges, widths, sizes.Gap);
  return scene;
}
