#include "Linemergeunit.h"

namespace {

// Merged text goes out in blocks of about this many bytes.
constexpr std::size_t OutBlock = std::size_t{1} << 20;

// One source in the merge: its current block, and its current line there.
class TBlockCursor {
public:
  explicit TBlockCursor(const TBlockSource& source) : Source(&source) {}

  std::string_view Line; // without its break

  // Moves to the next line, fetching the source's next non-empty block when
  // the current one is used up; false at the source's end.
  bool Advance() {
    while (At >= Block.size()) {
      Block.clear();
      At = 0;
      if (!(*Source)(Block)) return false;
    }
    const std::size_t end = Block.find('\n', At);
    Line = std::string_view(Block).substr(At, end - At);
    At = end + 1;
    return true;
  }

private:
  const TBlockSource* Source;
  std::string Block;
  std::size_t At = 0; // the start of the next line in Block
};

} // namespace

void MergeSortedBlocks(const std::vector<TBlockSource>& sources,
                       const std::function<void(std::string_view)>& write) {
  std::vector<TBlockCursor> cursors(sources.begin(), sources.end());
  std::string out;
  MergeCursors(
      cursors, [](const TBlockCursor& a, const TBlockCursor& b) { return a.Line < b.Line; },
      [&](const TBlockCursor& cursor) {
        // Copied out before the cursor's block may be replaced.
        out.append(cursor.Line);
        out += '\n';
        if (out.size() >= OutBlock) {
          write(out);
          out.clear();
        }
      });
  if (!out.empty()) write(out);
}

void TBlockChannel::Put(std::string_view block) {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [&] { return Blocks.size() < Capacity; });
  Blocks.emplace_back(block);
  Changed.notify_all();
}

void TBlockChannel::Close() {
  const std::lock_guard lock(Mutex);
  Closed = true;
  Changed.notify_all();
}

bool TBlockChannel::Take(std::string& block) {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [&] { return !Blocks.empty() || Closed; });
  if (Blocks.empty()) return false;
  block = std::move(Blocks.front());
  Blocks.pop_front();
  Changed.notify_all();
  return true;
}
