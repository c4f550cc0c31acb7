#include "Sortedlinesunit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "Lineblocksunit.h"
#include "Linemergeunit.h"
#include "Parallelunit.h"
#include "Platformunit.h"
#include "Runfileunit.h"
#include "Runreaderunit.h"

// Lines handed in as they are found: each worker keeps its own share; a
// worker that finds the budget full sorts its share and appends it as a
// sorted run to a temporary file; Finish sorts what is left, each share on a
// thread, and merges the shares, or when runs were written, the runs.

namespace {

// Lines written out between two calls of a TSortProgress.
constexpr std::int64_t LinesPerProgress = 4096;

// Counts lines written out and calls `progress` every LinesPerProgress of
// them: with their count, or with 0 for lines that are not the output (a
// merge into a temporary file).
class TWrittenLines {
public:
  TWrittenLines(const TSortProgress& progress, bool output) : Progress(progress), Output(output) {}
  void Add() {
    if (++Done % LinesPerProgress == 0) Tell();
  }
  void Tell() const {
    if (Progress) Progress(Output ? Done : 0);
  }

private:
  const TSortProgress& Progress;
  bool Output;
  std::int64_t Done = 0;
};

// Merges `runs` of `file` into `out`.
void MergeRuns(const TTempFile& file, const std::vector<TRun>& runs, std::size_t bufferSize, TBlockOut& out,
               TWrittenLines& written) {
  std::vector<TRunReader> readers;
  readers.reserve(runs.size());
  for (const TRun& run : runs)
    readers.emplace_back(file, run, bufferSize);
  MergeCursors(
      readers, [](const TRunReader& a, const TRunReader& b) { return Before(a, b); },
      [&](const TRunReader& reader) {
        out.Add(reader.Line);
        written.Add();
      });
}

// Sorts every share, on `threads` threads. The calling thread polls
// `progress` while it sorts and while it waits for the others; the others
// end their sorts when that poll throws.
void SortShares(std::vector<TLineBlocks>& shares, std::size_t threads, const TSortProgress& progress) {
  // What ends a helper's sort once the team is stopping; the caller sees the
  // poll's own exception.
  struct TSortEnded {};
  const auto poll = [&progress] {
    if (progress) progress(0);
  };
  RunTeamWatched(static_cast<std::int32_t>(threads), std::chrono::milliseconds(20), poll,
                 [&](std::int32_t t, const TTeam& team) {
                   TSortTicks ticks = t == 0 ? TSortTicks(poll) : TSortTicks([&team] {
                     if (team.Stopping()) throw TSortEnded();
                   });
                   for (auto s = static_cast<std::size_t>(t); s < shares.size(); s += threads)
                     shares[s].Sort(ticks);
                 });
}

// Where the merge of sorted shares stands in one share: Line is its current
// line, Next the one after.
struct TShareCursor {
  const TLineRef* Next;
  const TLineRef* End;
  const TLineRef* Line = nullptr;

  bool Advance() {
    if (Next == End) return false;
    Line = Next++;
    return true;
  }
};

bool Before(const TShareCursor& a, const TShareCursor& b) {
  return std::string_view(a.Line->Text, a.Line->Length) < std::string_view(b.Line->Text, b.Line->Length);
}

// Hands the lines of sorted `shares` to `add`, merged in order.
template <class TAdd>
void MergeShares(const std::vector<TLineBlocks>& shares, TAdd add, TWrittenLines& written) {
  // Sorted lines lie anywhere in the blocks: their text is fetched a few
  // lines ahead.
  constexpr std::ptrdiff_t Ahead = 8;
  std::vector<TShareCursor> cursors;
  for (const TLineBlocks& share : shares)
    cursors.push_back({share.Lines().begin(), share.Lines().end()});
  MergeCursors(
      cursors, [](const TShareCursor& a, const TShareCursor& b) { return Before(a, b); },
      [&](const TShareCursor& cursor) {
        if (cursor.End - cursor.Line > Ahead) PrefetchRead(cursor.Line[Ahead].Text);
        add(*cursor.Line);
        written.Add();
      });
}

// Bytes a held line costs beside its text and break: its reference, and
// as much again while the references grow.
constexpr std::size_t LineIndexBytes = 2 * sizeof(TLineRef);

} // namespace

class TSortedLineSink::TState {
public:
  TState(std::int32_t workers, std::int64_t memoryBudget, std::string tempDir)
      : TempDir(std::move(tempDir)), Shares(static_cast<std::size_t>(std::max<std::int32_t>(1, workers))),
        Held(Shares.size()), TextBytes(Shares.size(), 0) {
    const auto budget = static_cast<std::size_t>(std::max<std::int64_t>(1024, memoryBudget));
    BufferSize = std::clamp<std::size_t>(budget / 16, 64, std::size_t{1} << 20);
    FanIn = std::max<std::size_t>(2, budget / 2 / BufferSize);
    Limit = budget - budget / 8 - BufferSize;
    // Every worker may hold one step more than the budget knows of.
    Step = std::clamp<std::size_t>(budget / 16 / Shares.size(), 256, std::size_t{64} << 10);
    const std::size_t blockSize =
        std::clamp<std::size_t>(budget / 16 / Shares.size(), 256, std::size_t{8} << 20);
    for (TLineBlocks& share : Shares)
      share.SetBlockSize(blockSize);
  }

  std::string& Line(std::int32_t worker) { return Shares[static_cast<std::size_t>(worker)].Line(); }

  void End(std::int32_t worker) {
    const auto w = static_cast<std::size_t>(worker);
    TLineBlocks& share = Shares[w];
    share.End();
    TextBytes[w] += share.LastBytes();
    Account(w, share.LastBytes() + LineIndexBytes);
  }

  // Worker `w` holds `bytes` more; its lines go to disk when the shares
  // together hold more than the budget.
  void Account(std::size_t w, std::size_t bytes) {
    THeld& held = Held[w];
    held.Bytes += bytes;
    if (held.Bytes - held.Told < Step) return;
    const std::size_t total = Total.fetch_add(held.Bytes - held.Told) + (held.Bytes - held.Told);
    held.Told = held.Bytes;
    if (total > Limit) Spill(w);
  }

  void Finish(std::int32_t threadCount, const std::function<void(std::string_view)>& write,
              const TSortProgress& progress) {
    SortShares(Shares, static_cast<std::size_t>(std::max<std::int32_t>(1, threadCount)), progress);
    TWrittenLines written(progress, true);
    if (!File) {
      // Everything fits: straight to `write`.
      TBlockOut out(BufferSize, write);
      MergeShares(
          Shares, [&out](const TLineRef& line) { out.Add(line); }, written);
      out.Flush();
    } else {
      for (TLineBlocks& share : Shares) {
        if (!share.Lines().empty()) AppendRun(share);
        share.Clear();
      }
      MergeAll(write, progress, written);
    }
    written.Tell();
  }

  std::string Text(std::int32_t threadCount, const TSortProgress& progress) {
    std::string text;
    std::size_t bytes = 0;
    for (const std::size_t worker : TextBytes)
      bytes += worker;
    text.reserve(bytes);
    if (File) {
      Finish(
          threadCount, [&text](std::string_view block) { text += block; }, progress);
      return text;
    }
    SortShares(Shares, static_cast<std::size_t>(std::max<std::int32_t>(1, threadCount)), progress);
    TWrittenLines written(progress, true);
    // Each line with the break that follows it in its block.
    MergeShares(
        Shares, [&text](const TLineRef& line) { text.append(line.Text, line.Length + std::size_t{1}); },
        written);
    written.Tell();
    return text;
  }

private:
  // What a worker's share holds, and how much of it Total knows of.
  struct THeld {
    std::size_t Bytes = 0;
    std::size_t Told = 0;
  };

  std::string TempDir;
  std::vector<TLineBlocks> Shares;
  std::vector<THeld> Held;
  std::vector<std::size_t> TextBytes; // of each worker's lines, breaks included, on disk or not
  std::size_t BufferSize = 0;         // a block for `write`, the read buffer of one run in a merge
  std::size_t FanIn = 0;              // runs one merge takes, their buffers in half the budget
  std::size_t Limit = 0;              // bytes the shares may hold together
  std::size_t Step = 0;               // a worker tells Total of its bytes in steps of this many
  std::atomic<std::size_t> Total{0};
  std::mutex FileLock; // guards File and Runs while workers spill
  std::unique_ptr<TTempFile> File;
  std::vector<TRun> Runs;

  // Sorts worker `w`'s lines to a run on disk, on the worker's thread.
  void Spill(std::size_t w) {
    TLineBlocks& share = Shares[w];
    TSortTicks ticks;
    share.Sort(ticks);
    {
      const std::lock_guard<std::mutex> hold(FileLock);
      AppendRun(share);
    }
    share.Clear();
    Total.fetch_sub(Held[w].Told);
    Held[w] = THeld{};
  }

  // Appends the sorted lines of `share` as one run. Pre: FileLock held, or
  // no worker runs.
  void AppendRun(const TLineBlocks& share) {
    if (!File) File = std::make_unique<TTempFile>(TempDir);
    const std::function<void(std::string_view)> append = [this](std::string_view bytes) {
      File->Append(bytes);
    };
    TBlockOut out(BufferSize, append);
    const std::int64_t begin = File->Size();
    for (const TLineRef& line : share.Lines())
      out.Add(line);
    out.Flush();
    Runs.push_back({begin, File->Size()});
  }

  // Merges the runs to `write`: too many runs for one merge are merged in
  // groups into a second file, then the files swap, until one merge will do.
  // The calling thread tells `progress` of the last merge's lines in
  // `written`, and polls it with none written during the merges before.
  void MergeAll(const std::function<void(std::string_view)>& write, const TSortProgress& progress,
                TWrittenLines& written) {
    std::unique_ptr<TTempFile> other;
    while (Runs.size() > FanIn) {
      if (!other) other = std::make_unique<TTempFile>(TempDir);
      const std::function<void(std::string_view)> append = [&](std::string_view bytes) {
        other->Append(bytes);
      };
      std::vector<TRun> merged;
      for (std::size_t from = 0; from < Runs.size(); from += FanIn) {
        const std::vector<TRun> group(Runs.begin() + static_cast<std::ptrdiff_t>(from),
                                      Runs.begin() +
                                          static_cast<std::ptrdiff_t>(std::min(Runs.size(), from + FanIn)));
        TBlockOut out(BufferSize, append);
        const std::int64_t begin = other->Size();
        TWrittenLines none(progress, false);
        MergeRuns(*File, group, BufferSize, out, none);
        out.Flush();
        merged.push_back({begin, other->Size()});
      }
      File->Clear();
      std::swap(File, other);
      Runs = std::move(merged);
    }
    TBlockOut out(BufferSize, write);
    MergeRuns(*File, Runs, BufferSize, out, written);
    out.Flush();
  }
};

TSortedLineSink::TSortedLineSink(std::int32_t workers, std::int64_t memoryBudget, std::string tempDir)
    : State(std::make_unique<TState>(workers, memoryBudget, std::move(tempDir))) {}

TSortedLineSink::~TSortedLineSink() = default;

std::string& TSortedLineSink::Line(std::int32_t worker) { return State->Line(worker); }

void TSortedLineSink::End(std::int32_t worker) { State->End(worker); }

void TSortedLineSink::Finish(std::int32_t threads, const std::function<void(std::string_view)>& write,
                             const TSortProgress& progress) {
  State->Finish(threads, write, progress);
}

std::string TSortedLineSink::Text(std::int32_t threads, const TSortProgress& progress) {
  return State->Text(threads, progress);
}

void CheckTempDir(const std::string& tempDir) { const TTempFile probe(tempDir); }
