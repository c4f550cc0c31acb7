// Consensustabledunit: the numbered scan of a small item (ScanTabled), which
// remembers its numbers (Consensusgatherunit) in a table with an entry per
// possible number instead of meeting them one at a time.
//
// A part of the scan's own file: Consensusscanunit.cpp alone includes it.
// Its steps run for every source; with internal linkage the compiler weighs
// them as that file's own functions and inlines them into its loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Consensuscandidateunit.h"
#include "Consensusgatherunit.h"
#include "Consensuspassunit.h"
#include "Platformunit.h"

namespace consensus {
namespace {

// Items of at most this many targets may number their consensus sets in a
// table of first sources (16 KiB at most), when the table is not much longer
// than the sources scanned.
constexpr std::int32_t TabledMembers = 12;

// Numbered scan for small items into a table with a source per number, -1
// where none (every entry -1 on entry and on return). The sources are
// walked from the last to the first and each writes its number's entry, so
// the entry ends holding the first source of the number: no test and no
// read of the table in the loop, whose only carried work is the index.
// The numbers are then read in ascending order; the item itself and a
// known empty set are left out, as Results holds both.
template <int NW>
BICLIQUES_BIT_GATHER_TARGET void ScanTabled(const TPassView& view, const TItemParts& item,
                                            const TSourceRun& sources, std::vector<std::int32_t>& table,
                                            TCandidates& candidates) {
  const TNumbering<NW, (NW > 0 ? NW : TabledMembers)> numbering(view, item);
  const std::size_t width = numbering.Width;
  const std::int32_t first = sources.First;
  const std::int32_t* const listed = sources.List;
  const std::size_t count = sources.Count;
  const std::size_t size = std::size_t{1} << item.Members;
  if (table.size() < size) table.resize(size, -1);
  std::int32_t* const firsts = table.data();
  if (listed != nullptr) {
    for (std::size_t k = count; k-- > 0;) {
      firsts[numbering.Number(SourceRow(view, listed[k], width))] = listed[k];
    }
  } else {
    // Consecutive sources: the row pointer steps back a row at a time.
    const std::uint64_t* row = SourceRow(view, first, width) + count * width;
    for (auto j = static_cast<std::int32_t>(first + static_cast<std::int32_t>(count)); j-- > first;) {
      row -= width;
      firsts[numbering.Number(row)] = j;
    }
  }
  firsts[size - 1] = -1;
  if (view.EmptyKnown) firsts[0] = -1;
  candidates.Reserve(std::min(count, size));
  for (std::size_t index = 0; index + 1 < size; ++index) {
    const std::int32_t j = firsts[index];
    if (j < 0) continue;
    firsts[index] = -1;
    numbering.Write(candidates.Next(), SourceRow(view, j, width));
    candidates.Commit(j, true);
  }
}

} // namespace
} // namespace consensus
