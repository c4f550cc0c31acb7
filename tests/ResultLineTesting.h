// Result lines of the command's text output read back as numbers, for the
// tests that check what a face writes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "Selectionunit.h"

namespace resultlines {

// Reads "n,n,...,n" (or nothing when `allowEmpty`) into `numbers`.
inline bool ReadList(std::string_view text, bool allowEmpty, std::vector<std::int32_t>& numbers) {
  if (text.empty()) return allowEmpty;
  std::int64_t value = -1; // -1: no digit yet in this number
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return false;
    } else if (c == ',' && value > 0) {
      numbers.push_back(static_cast<std::int32_t>(value));
      value = -1;
    } else {
      return false;
    }
  }
  if (value <= 0) return false;
  numbers.push_back(static_cast<std::int32_t>(value));
  return true;
}

// Reads a result line "1,2 : 3,4" (the target list may be empty: "1,2 : ").
// Nothing when the line is not of that form or a number is 0 or beyond
// int32.
inline std::optional<TResultLine> ParseResultLine(std::string_view line) {
  const std::size_t colon = line.find(" : ");
  if (colon == std::string_view::npos) return std::nullopt;
  TResultLine result;
  if (!ReadList(line.substr(0, colon), false, result.Sources) ||
      !ReadList(line.substr(colon + 3), true, result.Targets))
    return std::nullopt;
  return result;
}

} // namespace resultlines
