// Mappedarrayunit: a growing array of plain values in mapped pages of its
// own, which grows by remapping its pages, never by copying them: a large
// array (a sort's line references, a run's results as sets) neither copies
// itself nor holds its old and new room at once while it grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

// Pages of `bytes` (a multiple of PageBytes()) holding what `old` held
// (`oldBytes`, its first bytes); `old` is gone afterwards. A null `old` with
// no bytes maps fresh pages. Throws std::bad_alloc when there is no room,
// leaving `old` as it was.
void* GrowPages(void* old, std::size_t oldBytes, std::size_t bytes);
// Frees what GrowPages mapped.
void FreePages(void* pages, std::size_t bytes) noexcept;
std::size_t PageBytes();

// Same as std::vector<T> for the calls it has, but for the room: values
// added beyond it grow the room to twice the values.
template <typename T> class TMappedArray {
  static_assert(std::is_trivially_copyable_v<T>, "pages move without copy constructors");

public:
  TMappedArray() = default;
  TMappedArray(TMappedArray&& other) noexcept
      : Data(std::exchange(other.Data, nullptr)), Count(std::exchange(other.Count, 0)),
        Room(std::exchange(other.Room, 0)) {}
  TMappedArray& operator=(TMappedArray&& other) noexcept {
    if (this != &other) {
      Clear();
      Data = std::exchange(other.Data, nullptr);
      Count = std::exchange(other.Count, 0);
      Room = std::exchange(other.Room, 0);
    }
    return *this;
  }
  ~TMappedArray() { Clear(); }

  // Room for `count` values in all.
  void Reserve(std::size_t count) {
    if (count <= Room) return;
    const std::size_t page = PageBytes();
    const std::size_t bytes = (count * sizeof(T) + page - 1) / page * page;
    Data = static_cast<T*>(GrowPages(Data, Bytes(), bytes));
    Room = bytes / sizeof(T);
  }
  void Add(const T& value) {
    if (Count == Room) Grow(Count + 1);
    Data[Count++] = value;
  }
  // Appends `count` values left for the caller to write; returns the first.
  T* Extend(std::size_t count) {
    if (Count + count > Room) Grow(Count + count);
    T* first = Data + Count;
    Count += count;
    return first;
  }
  // Forgets every value and frees the pages.
  void Clear() noexcept {
    if (Data != nullptr) FreePages(Data, Bytes());
    Data = nullptr;
    Count = 0;
    Room = 0;
  }

  T* begin() const { return Data; }
  T* end() const { return Data + Count; }
  T* data() const { return Data; }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  T& operator[](std::size_t i) const { return Data[i]; }
  T& back() const { return Data[Count - 1]; }
  // Bytes of the mapped pages.
  std::size_t Bytes() const {
    const std::size_t page = PageBytes();
    return (Room * sizeof(T) + page - 1) / page * page;
  }

private:
  T* Data = nullptr;
  std::size_t Count = 0;
  std::size_t Room = 0;

  void Grow(std::size_t least) { Reserve(std::max<std::size_t>(least, Count < 1024 ? 1024 : 2 * Count)); }
};
