// Searchteamunit: the workers of one tree search as a team, for the engines
// that search a tree of closed sets (closure and sparse). The team owns what
// is not the engine's own: the hand-out of the root's branches (all of them,
// or those a branch share gives this run), the queue of work handed from one
// thread to another and taken from other runs, the detection that every
// thread is idle and the search done, the first failure and the stop
// request, and the progress reports. The engine owns how a node is expanded
// and what a node task holds (written with Searchtaskunit).
//
// A member searches the branches the team hands it, then waits for work:
// a task or branches queued by another thread of the run, or, once every
// thread waits and the run steals, what TBranchShare::Take returns (one
// member calls it for the whole run). The search is done when every thread
// waits and no work is left anywhere.
//
// Ownership and threads: the team borrows the run's control and branch
// share; a member borrows its team and its engine side, and joins the team
// when made, before Run. During Run each member is used by its own thread
// only; the team's calls are safe from any member's thread unless said.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Engineunit.h"
#include "Runcontrolunit.h"
#include "Searchtaskunit.h"

class TSearchTeam;

// The engine's side of one member: how it searches what the team hands it.
class TTeamSearch {
public:
  // Searches the root's child `branch`, numbered as TBranchShare numbers
  // the branches.
  virtual void SearchBranch(std::int64_t branch) = 0;
  // Searches a node task of this engine; `task` is past its header.
  virtual void SearchTask(TTaskReader& task) = 0;
  // The results this member found so far. On the member's thread.
  virtual std::int64_t Found() const = 0;

protected:
  ~TTeamSearch() = default;
};

// One worker of the team: it counts its steps of search work and, every so
// often, publishes its results, checks whether to end, and looks whether
// someone wants work.
class TTeamMember {
public:
  // Joins `team` as its next member (the first is member 0).
  TTeamMember(TSearchTeam& team, TTeamSearch& search);
  TTeamMember(const TTeamMember&) = delete;
  TTeamMember& operator=(const TTeamMember&) = delete;

  // One step of search work (a node expanded). Every CheckEvery-th step
  // (every LookEvery-th when that is sooner and runs steal) publishes the
  // results, throws TCancelled when the search is ending, reports on
  // member 0, and sets GiveDue when someone wants work.
  void Step() {
    if ((++Steps & Mask) == 0) Checkpoint();
  }
  // Set by Step when another run, or a thread of this run that the engine
  // feeds by giving (see TSearchTeam), wants work; the member clears it.
  bool GiveDue = false;
  // Takes a want on for this member: true for one caller per want, a
  // waiting thread's first.
  bool ClaimWant();
  // Meets the claimed want with half the branches this run has not
  // started, else half those this member holds; false when there are none.
  bool GiveBranches();
  // Meets the claimed want with `task`, a node task of this engine.
  void Give(TTaskWriter& task);
  // Leaves a claimed want that it could not meet for another member.
  void Unclaim();
  // Makes the results so far visible to the progress reports.
  void Publish() { Published.store(Search.Found(), std::memory_order_relaxed); }

private:
  friend class TSearchTeam;
  TSearchTeam& Team;
  TTeamSearch& Search;
  const std::int32_t Id;
  std::uint32_t Steps = 0;
  const std::uint32_t Mask;
  TBranchRange Held;      // branches handed on to this member, not started yet
  bool ForThread = false; // the claimed want is a waiting thread's
  std::atomic<std::int64_t> Published{0};

  void Checkpoint();
};

class TSearchTeam {
public:
  // A team for tasks of `engine`. `checkEvery` (a power of two): steps
  // between a member's checkpoints. `feedThreads`: the engine gives work to
  // waiting threads of this run when GiveDue says so (else it hands them
  // work by HandOff as it sees fit). Borrows `control` and `share`.
  TSearchTeam(TTaskEngine engine, TRunControl& control, const TBranchShare& share, std::uint32_t checkEvery,
              bool feedThreads);

  std::int32_t Size() const { return static_cast<std::int32_t>(Members.size()); }
  // The root has `branches` children, handed out in their numbers' order:
  // all of them, or those the share's Next gives. Before Run.
  void HandOut(std::int64_t branches);
  // Whether the share lets runs hand each other tasks.
  bool Steals() const { return StealsWork; }
  // Threads of this run waiting for work. Any thread; one relaxed load.
  std::int32_t Waiting() const { return WaitingThreads.load(std::memory_order_relaxed); }
  // Queues a node task of this engine for a waiting thread of this run.
  void HandOff(TTaskWriter& task) { Queue({task.Take(), {}}); }
  // Whether a member failed or a stop was requested: the search is to end.
  bool Ending() const { return Control.StopRequested() || Abort.load(std::memory_order_relaxed); }
  // Runs every member on a thread of its own, member 0 on the calling
  // thread, until the search is done. Rethrows the first failure once every
  // thread has ended; throws TCancelled on a stop request.
  void Run();

private:
  friend class TTeamMember;
  const TTaskEngine Engine;
  TRunControl& Control;
  const TBranchShare& Share;
  const bool StealsWork;
  const bool FeedThreads;
  const std::uint32_t Mask;
  std::vector<TTeamMember*> Members;
  std::int64_t Branches = 0;
  std::atomic<std::int64_t> Handed{0}; // without a share: the next branch
  std::mutex ShareMutex;               // one call of the share at a time
  TBranchRange Range;                  // the share's branches not yet handed out here
  bool ShareDone = false;              // the share has none left
  std::mutex Mutex;                    // the queue and the idle count
  std::condition_variable Wake;
  std::deque<TTakenWork> Work;
  std::atomic<std::int32_t> Queued{0};
  std::atomic<std::int32_t> WaitingThreads{0};
  std::int32_t Idle = 0;
  bool Done = false;
  std::atomic<bool> Abort{false};
  std::mutex ErrorMutex;
  std::exception_ptr Error;

  // Whether more threads wait than work is queued for them.
  bool Hungry() const { return Waiting() > Queued.load(std::memory_order_relaxed); }
  void Serve(TTeamMember& member);
  std::int64_t NextBranch(TTeamMember& member);
  std::int64_t NextShared();
  TBranchRange SplitUnstarted();
  std::optional<TTakenWork> Await(std::int32_t member);
  void WaitForWork(std::unique_lock<std::mutex>& lock, std::int32_t member);
  TBranchRange BranchesOf(const TTakenWork& work) const;
  void Queue(TTakenWork work);
  void GiveBranches(TBranchRange range);
  void Fail(std::exception_ptr error);
  void Report();
};
