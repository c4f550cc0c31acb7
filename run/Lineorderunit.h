// Lineorderunit: the order of the sorted result text, found from the sets.
// Two results compare as their lines of a format compare by bytes, without
// making the lines: the sides are walked number by number, and only the
// first shown numbers that differ are written out as digits.
#pragma once

#include <cstdint>
#include <vector>

#include "Resultlineunit.h"
#include "Resultstoreunit.h"

// The places of the store's results in the order their lines of `format`
// sort by bytes: element k is the result whose line comes k-th. Sorts on up
// to `threads` threads.
std::vector<std::int64_t> LineOrder(const TResultStore& store, TLineFormat format, std::int32_t threads = 1);

// Puts the store's results in the order of their lines of `format`.
void SortAsLines(TResultStore& store, TLineFormat format, std::int32_t threads = 1);
