#include "Searchteamunit.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "Parallelunit.h"

namespace {

// Waiting members look at the stop request and the progress this often.
constexpr std::chrono::milliseconds WaitSlice{50};

// Takes the upper half (at least one) of `range` out of it.
TBranchRange UpperHalf(TBranchRange& range) {
  const std::int64_t middle = range.First + (range.Last - range.First) / 2;
  const TBranchRange upper{middle, range.Last};
  range.Last = middle;
  return upper;
}

} // namespace

TTeamMember::TTeamMember(TSearchTeam& team, TTeamSearch& search)
    : Team(team), Search(search), Id(team.Size()), Mask(team.Mask) {
  team.Members.push_back(this);
}

bool TTeamMember::ClaimWant() {
  ForThread = Team.FeedThreads && Team.Hungry();
  return ForThread || (Team.Steals() && Team.Share.Wanted->exchange(false, std::memory_order_relaxed));
}

bool TTeamMember::GiveBranches() {
  // A thread waits only once the run has no branches left to hand out.
  TBranchRange range = ForThread ? TBranchRange{} : Team.SplitUnstarted();
  if (range.First == range.Last && Held.First < Held.Last) range = UpperHalf(Held);
  if (range.First == range.Last) return false;
  ForThread ? Team.Queue({"", range}) : Team.GiveBranches(range);
  return true;
}

void TTeamMember::Give(TTaskWriter& task) {
  if (ForThread) {
    Team.HandOff(task);
  } else {
    Team.Share.Give(task.Take());
  }
}

void TTeamMember::Unclaim() {
  if (!ForThread) Team.Share.Wanted->store(true, std::memory_order_relaxed);
}

void TTeamMember::Checkpoint() {
  Publish();
  if (Team.Ending()) throw TCancelled();
  if (Id == 0) Team.Report();
  // Branches handed on are the team's to split, whatever the engine.
  if (Held.Last - Held.First > 1 && Team.Hungry()) Team.Queue({"", UpperHalf(Held)});
  GiveDue = (Team.Steals() && Team.Share.Wanted->load(std::memory_order_relaxed)) ||
            (Team.FeedThreads && Team.Hungry());
}

TSearchTeam::TSearchTeam(TTaskEngine engine, TRunControl& control, const TBranchShare& share,
                         std::uint32_t checkEvery, bool feedThreads)
    : Engine(engine), Control(control), Share(share), StealsWork(share.Steals()), FeedThreads(feedThreads),
      Mask((StealsWork ? std::min(checkEvery, share.LookEvery) : checkEvery) - 1) {}

void TSearchTeam::HandOut(std::int64_t branches) {
  Branches = branches;
  Handed.store(0, std::memory_order_relaxed);
  Range = {};
  ShareDone = false;
}

// Failures are kept here rather than left to RunTeam, so that the first
// one, not a stop it caused elsewhere, reaches the caller.
void TSearchTeam::Run() {
  Idle = 0;
  Done = false;
  RunTeam(Size(), [&](std::int32_t member, const TTeam& threads) {
    try {
      // A helper that could not start never waits: the others would wait for it.
      if (threads.Stopping()) throw TCancelled();
      Serve(*Members[static_cast<std::size_t>(member)]);
    } catch (...) {
      Fail(std::current_exception());
    }
  });
  if (Error) std::rethrow_exception(Error);
  Control.CheckStop();
}

void TSearchTeam::Serve(TTeamMember& member) {
  for (;;) {
    const std::int64_t branch = NextBranch(member);
    if (branch >= 0) {
      member.Search.SearchBranch(branch);
      continue;
    }
    const std::optional<TTakenWork> work = Await(member.Id);
    if (!work) break;
    if (!work->Task.empty()) {
      TTaskReader task(work->Task, Engine);
      if (task.Form() == TTaskForm::Node) {
        member.Search.SearchTask(task);
        continue;
      }
    }
    member.Held = BranchesOf(*work);
  }
  member.Publish();
}

std::int64_t TSearchTeam::NextBranch(TTeamMember& member) {
  if (member.Held.First < member.Held.Last) return member.Held.First++;
  if (Share.Next) return NextShared();
  const std::int64_t handed = Handed.fetch_add(1, std::memory_order_relaxed);
  return handed < Branches ? handed : -1;
}

std::int64_t TSearchTeam::NextShared() {
  const std::lock_guard lock(ShareMutex);
  if (Range.First == Range.Last) {
    if (ShareDone) return -1;
    Range = Share.Next(Branches);
    if (Range.First == Range.Last) {
      ShareDone = true;
      return -1;
    }
  }
  return Range.First++;
}

TBranchRange TSearchTeam::SplitUnstarted() {
  const std::lock_guard lock(ShareMutex);
  return Range.First == Range.Last ? TBranchRange{} : UpperHalf(Range);
}

std::optional<TTakenWork> TSearchTeam::Await(std::int32_t member) {
  std::unique_lock lock(Mutex);
  for (;;) {
    if (Done || Ending()) return std::nullopt;
    if (!Work.empty()) {
      TTakenWork work = std::move(Work.front());
      Work.pop_front();
      Queued.fetch_sub(1, std::memory_order_relaxed);
      return work;
    }
    if (++Idle == Size()) {
      // Every thread waits: one takes work from the other runs for all.
      std::optional<TTakenWork> work;
      if (Steals()) {
        lock.unlock();
        work = Share.Take(1);
        lock.lock();
      }
      --Idle;
      if (work) return work;
      Done = true;
      Wake.notify_all();
      return std::nullopt;
    }
    WaitForWork(lock, member);
    --Idle;
  }
}

void TSearchTeam::WaitForWork(std::unique_lock<std::mutex>& lock, std::int32_t member) {
  WaitingThreads.fetch_add(1, std::memory_order_relaxed);
  while (!Done && Work.empty() && !Ending()) {
    Wake.wait_for(lock, WaitSlice);
    if (member == 0) {
      lock.unlock();
      Report();
      lock.lock();
    }
  }
  WaitingThreads.fetch_sub(1, std::memory_order_relaxed);
}

TBranchRange TSearchTeam::BranchesOf(const TTakenWork& work) const {
  TBranchRange range = work.Branches;
  if (!work.Task.empty()) {
    TTaskReader task(work.Task, Engine);
    range.First = task.Int64();
    range.Last = task.Int64();
    task.End();
  }
  if (!(0 <= range.First && range.First < range.Last && range.Last <= Branches))
    throw std::runtime_error("branches handed on that this search does not have");
  return range;
}

void TSearchTeam::Queue(TTakenWork work) {
  {
    const std::lock_guard lock(Mutex);
    Work.push_back(std::move(work));
    Queued.fetch_add(1, std::memory_order_relaxed);
  }
  Wake.notify_one();
}

void TSearchTeam::GiveBranches(TBranchRange range) {
  TTaskWriter task(Engine, TTaskForm::Branches);
  task.Put(range.First);
  task.Put(range.Last);
  Share.Give(task.Take());
}

void TSearchTeam::Fail(std::exception_ptr error) {
  {
    const std::lock_guard lock(ErrorMutex);
    if (!Error) Error = std::move(error);
  }
  Abort.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard lock(Mutex);
    Done = true;
  }
  Wake.notify_all();
}

void TSearchTeam::Report() {
  std::int64_t sets = 0;
  for (const TTeamMember* member : Members)
    sets += member->Published.load(std::memory_order_relaxed);
  Control.Report(TPhase::Enumerating, 0, sets);
}
