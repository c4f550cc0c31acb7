// Linemergeunit: the one k-way merge of sorted sequences, which every merge
// of sorted lines goes through: a sort's shares in memory and its runs on
// disk (Sortedlinesunit), and the sorted parts of a cluster job that rank 0
// merges from every process's blocks; with the hand-over of one part's
// blocks from the thread that sorts it to the thread that merges.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Merges the sequences of `cursors`, least item first. A cursor stands
// before its first item; Advance() moves it onto its next item and returns
// false when there is none. The merge advances every cursor once, then
// hands the least cursor to `take(cursor)` and advances it, until every
// cursor is at its end: `take` sees each item once, in order, and may read
// the item only until the cursor advances. `before(a, b)`: a's item comes
// before b's. The cursors stay in place (pointers to them are kept);
// comparisons grow with the logarithm of their number.
template <class TCursor, class TBefore, class TTake>
void MergeCursors(std::vector<TCursor>& cursors, TBefore before, TTake take) {
  std::vector<TCursor*> heap;
  heap.reserve(cursors.size());
  for (TCursor& cursor : cursors) {
    if (cursor.Advance()) heap.push_back(&cursor);
  }
  // A heap with the least item on top.
  std::make_heap(heap.begin(), heap.end(),
                 [&before](const TCursor* a, const TCursor* b) { return before(*b, *a); });
  while (!heap.empty()) {
    take(*heap[0]);
    if (!heap[0]->Advance()) {
      heap[0] = heap.back();
      heap.pop_back();
    }
    // The top changed: it sinks to its place, past each child before it.
    for (std::size_t at = 0;;) {
      std::size_t least = at;
      for (std::size_t child = 2 * at + 1; child <= 2 * at + 2 && child < heap.size(); ++child) {
        if (before(*heap[child], *heap[least])) least = child;
      }
      if (least == at) break;
      std::swap(heap[at], heap[least]);
      at = least;
    }
  }
}

// One sorted part: fills `block` with its next block of whole lines (each
// ending in "\n") and returns true, or returns false when it has no more.
using TBlockSource = std::function<bool(std::string& block)>;

// Writes the lines of every source, ascending by bytes, to `write` in blocks
// of about 1 MiB (each ending with a break), on the calling thread, holding
// one block per source. What a source or `write` throws reaches the caller.
// Pre: each source's lines ascend; no line holds a 0 byte.
void MergeSortedBlocks(const std::vector<TBlockSource>& sources,
                       const std::function<void(std::string_view)>& write);

// Blocks handed from one thread to another, at most `capacity` waiting at
// once: Put waits while it is full, Take while it is empty and open.
class TBlockChannel {
public:
  explicit TBlockChannel(std::size_t capacity) : Capacity(capacity) {}

  void Put(std::string_view block);
  // No more blocks will come.
  void Close();
  // The next block, or false once it is closed and empty.
  bool Take(std::string& block);

private:
  std::size_t Capacity;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::string> Blocks;
  bool Closed = false;
};
