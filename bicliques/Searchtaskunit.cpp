#include "Searchtaskunit.h"

#include <cstring>
#include <stdexcept>

TTaskWriter::TTaskWriter(TTaskEngine engine, TTaskForm form) {
  Bytes.push_back(static_cast<char>(engine));
  Bytes.push_back(static_cast<char>(form));
}

void TTaskWriter::Append(const void* data, std::size_t size) {
  Bytes.append(static_cast<const char*>(data), size);
}

TTaskReader::TTaskReader(std::string_view bytes, TTaskEngine engine) : Bytes(bytes) {
  if (Bytes.size() < 2 || Bytes[0] != static_cast<char>(engine)) Refuse();
  TaskForm = static_cast<TTaskForm>(Bytes[1]);
  if (TaskForm != TTaskForm::Branches && TaskForm != TTaskForm::Node) Refuse();
}

std::int32_t TTaskReader::Int32() {
  std::int32_t value = 0;
  Copy(&value, sizeof value);
  return value;
}

std::int64_t TTaskReader::Int64() {
  std::int64_t value = 0;
  Copy(&value, sizeof value);
  return value;
}

void TTaskReader::End() const {
  if (At != Bytes.size()) Refuse();
}

void TTaskReader::Refuse() {
  throw std::runtime_error("a subtree task from another run is not one of this search");
}

void TTaskReader::Copy(void* data, std::size_t size) {
  if (size > Left()) Refuse();
  if (size > 0) std::memcpy(data, Bytes.data() + At, size);
  At += size;
}
