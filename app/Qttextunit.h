// Qttextunit: the Qt-free units' UTF-8 text as Qt strings, made one way
// for every window unit.
#pragma once

#include <QString>
#include <string_view>

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
