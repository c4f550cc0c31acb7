#include "Selectionunit.h"

#include <algorithm>

std::vector<std::int32_t> BlockOrder(std::int32_t count, const std::vector<std::int32_t>& chosen) {
  std::vector<char> isChosen(static_cast<std::size_t>(std::max(count, 0)), 0);
  for (const std::int32_t number : chosen)
    if (number >= 1 && number <= count) isChosen[static_cast<std::size_t>(number - 1)] = 1;
  std::vector<std::int32_t> order;
  order.reserve(isChosen.size());
  for (const char want : {1, 0})
    for (std::int32_t i = 0; i < count; ++i)
      if (isChosen[static_cast<std::size_t>(i)] == want) order.push_back(i);
  return order;
}

TPictureOrder PictureOrder(std::int32_t rows, std::int32_t columns, const TResultLine& chosen, bool block) {
  if (block) return {BlockOrder(rows, chosen.Sources), BlockOrder(columns, chosen.Targets)};
  TPictureOrder order;
  for (std::int32_t i = 0; i < rows; ++i)
    order.Rows.push_back(i);
  for (std::int32_t i = 0; i < columns; ++i)
    order.Columns.push_back(i);
  return order;
}

std::vector<TCell> PictureCells(const std::vector<std::string>& matrix, std::int32_t columns,
                                const TResultLine& chosen, bool block) {
  const auto rows = static_cast<std::int32_t>(matrix.size());
  std::vector<char> rowChosen(matrix.size(), 0), columnChosen(static_cast<std::size_t>(columns), 0);
  for (const std::int32_t u : chosen.Sources)
    if (u >= 1 && u <= rows) rowChosen[static_cast<std::size_t>(u - 1)] = 1;
  for (const std::int32_t v : chosen.Targets)
    if (v >= 1 && v <= columns) columnChosen[static_cast<std::size_t>(v - 1)] = 1;
  const TPictureOrder order = PictureOrder(rows, columns, chosen, block);
  std::vector<TCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  auto cell = cells.begin();
  for (const std::int32_t u : order.Rows) {
    const std::string& row = matrix[static_cast<std::size_t>(u)];
    const bool inRow = rowChosen[static_cast<std::size_t>(u)] != 0;
    for (const std::int32_t v : order.Columns) {
      const bool one = static_cast<std::size_t>(v) < row.size() && row[static_cast<std::size_t>(v)] == '1';
      const bool inColumn = columnChosen[static_cast<std::size_t>(v)] != 0;
      if (inRow && inColumn) {
        *cell++ = TCell::Chosen;
      } else if (inRow || inColumn) {
        *cell++ = one ? TCell::MarkedOne : TCell::MarkedZero;
      } else {
        *cell++ = one ? TCell::One : TCell::Zero;
      }
    }
  }
  return cells;
}

std::vector<std::string> AxisTexts(const std::vector<std::int32_t>& drawn,
                                   const std::vector<std::string>* labels) {
  std::vector<std::string> texts;
  texts.reserve(drawn.size());
  for (const std::int32_t v : drawn)
    texts.push_back(labels && !labels->empty() ? (*labels)[static_cast<std::size_t>(v)]
                                               : std::to_string(v + 1));
  return texts;
}
