// Jobthreadunit: what a window job shares with the worker thread it runs
// on: the progress it reports, its look at a stop request, and memory given
// back. The window's side of a job is TForm1's, in Jobthreadunit.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Engineunit.h"

// How far the job has come, written by its thread, read by the window's timer.
struct TJobProgress {
  std::mutex Lock;
  std::optional<TProgress> Run; // the RUN's latest report
  std::int64_t Done = 0;        // Generate: rows made
  std::int64_t Total = 0;       // Generate: rows to make
};

// What a job's thread hands back: what to do on the window's thread.
using TJobEnd = std::function<void()>;
using TJobWork = std::function<TJobEnd(std::stop_token, TJobProgress&)>;

// Throws TCancelled when a stop was requested.
void CheckStop(const std::stop_token& stop);

// Gives freed memory back to the system: a RUN frees many blocks below the
// size that the allocator maps on its own, which it would otherwise keep.
void ReturnFreedMemory();
