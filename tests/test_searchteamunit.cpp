#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Closuretaskunit.h"
#include "Searchteamunit.h"

namespace {

// An engine side that records what the team hands it and does what the
// test says with it.
struct TRecorder final : TTeamSearch {
  TTeamMember Member;
  std::vector<std::int64_t> Branches;
  std::vector<std::int32_t> Tasks; // the value each node task held
  std::int64_t Results = 0;
  std::function<void(TRecorder&, std::int64_t)> OnBranch;

  explicit TRecorder(TSearchTeam& team) : Member(team, *this) {}
  void SearchBranch(std::int64_t branch) override {
    Branches.push_back(branch);
    if (OnBranch) OnBranch(*this, branch);
  }
  void SearchTask(TTaskReader& task) override {
    Tasks.push_back(task.Int32());
    task.End();
  }
  std::int64_t Found() const override { return Results; }
};

// A team of `size` recorders for `engine`, with its stop request.
struct TTeamFixture {
  std::stop_source Stop;
  TRunConfig Config;
  TRunControl Control{Config};
  std::unique_ptr<TSearchTeam> Team;
  std::deque<TRecorder> Members;

  explicit TTeamFixture(std::int32_t size, TRunConfig config = {}, bool feedThreads = false,
                        TTaskEngine engine = TTaskEngine::Closure)
      : Config(std::move(config)) {
    Config.Stop = Stop.get_token();
    Team = std::make_unique<TSearchTeam>(engine, Control, Config.Branches, 256, feedThreads);
    for (std::int32_t id = 0; id < size; ++id)
      Members.emplace_back(*Team);
  }
  std::vector<std::int64_t> AllBranches() const {
    std::vector<std::int64_t> all;
    for (const TRecorder& member : Members)
      all.insert(all.end(), member.Branches.begin(), member.Branches.end());
    std::sort(all.begin(), all.end());
    return all;
  }
};

std::string NodeTask(TTaskEngine engine, std::int32_t value) {
  TTaskWriter task(engine, TTaskForm::Node);
  task.Put(value);
  return task.Take();
}

std::string BranchTask(TTaskEngine engine, std::int64_t first, std::int64_t last) {
  TTaskWriter task(engine, TTaskForm::Branches);
  task.Put(first);
  task.Put(last);
  return task.Take();
}

// A share that steals, whose Take hands out `work` in turn and then nothing.
struct TStealingShare {
  std::atomic<bool> Wanted{false};
  std::mutex Mutex;
  std::deque<TTakenWork> Work;
  std::vector<std::string> Given;
  std::vector<std::int32_t> TakenBy; // the workers each call of Take named

  void Into(TBranchShare& share, std::int64_t ownFirst, std::int64_t ownLast) {
    auto dealt = std::make_shared<bool>(false);
    share.Next = [=](std::int64_t) {
      const bool first = !*dealt;
      *dealt = true;
      return first ? TBranchRange{ownFirst, ownLast} : TBranchRange{};
    };
    share.Wanted = &Wanted;
    share.Give = [this](std::string task) {
      const std::lock_guard hold(Mutex);
      Given.push_back(std::move(task));
    };
    share.Take = [this](std::int32_t workers) -> std::optional<TTakenWork> {
      const std::lock_guard hold(Mutex);
      TakenBy.push_back(workers);
      if (Work.empty()) return std::nullopt;
      TTakenWork work = std::move(Work.front());
      Work.pop_front();
      return work;
    };
  }
};

} // namespace

TEST(Searchteamunit, HandsOutEveryBranchOnceInOrder) {
  TTeamFixture fixture(3);
  fixture.Team->HandOut(500);
  fixture.Team->Run();
  for (const TRecorder& member : fixture.Members)
    EXPECT_TRUE(std::is_sorted(member.Branches.begin(), member.Branches.end())) << "out of order";
  const std::vector<std::int64_t> all = fixture.AllBranches();
  ASSERT_EQ(all.size(), 500u);
  for (std::int64_t n = 0; n < 500; ++n)
    EXPECT_EQ(all[static_cast<std::size_t>(n)], n);
}

// With a share only the branches it deals are searched, and Next is not
// called again once it dealt none.
TEST(Searchteamunit, HandsOutOnlyTheBranchesTheShareDeals) {
  TRunConfig config;
  std::vector<std::int64_t> counts;
  std::deque<TBranchRange> deals{{0, 3}, {10, 12}, {}};
  config.Branches.Next = [&](std::int64_t branches) {
    counts.push_back(branches);
    if (deals.empty()) return TBranchRange{-5, 7}; // never reached
    const TBranchRange range = deals.front();
    deals.pop_front();
    return range;
  };
  TTeamFixture fixture(2, config);
  fixture.Team->HandOut(20);
  fixture.Team->Run();
  EXPECT_EQ(fixture.AllBranches(), (std::vector<std::int64_t>{0, 1, 2, 10, 11}));
  EXPECT_EQ(counts, (std::vector<std::int64_t>{20, 20, 20}));
}

// The others stop at a step once one failed, and their stops do not hide
// the failure.
TEST(Searchteamunit, TheFirstFailureReachesTheCaller) {
  TTeamFixture fixture(3);
  for (TRecorder& member : fixture.Members) {
    member.OnBranch = [](TRecorder& self, std::int64_t branch) {
      if (branch == 1) throw std::runtime_error("first");
      for (;;)
        self.Member.Step();
    };
  }
  fixture.Team->HandOut(3);
  try {
    fixture.Team->Run();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "first");
  }
}

TEST(Searchteamunit, StepsPublishReportAndStop) {
  std::vector<std::int64_t> reported;
  TRunConfig config;
  config.ProgressInterval = std::chrono::milliseconds(0);
  config.Progress = [&](const TProgress& progress) { reported.push_back(progress.Sets); };
  TTeamFixture fixture(2, config);
  TRecorder& first = fixture.Members[0];
  first.Results = 3;
  fixture.Members[1].Results = 1;
  fixture.Members[1].Member.Publish();
  // Nothing is published before the 256th step; then member 0 reports all.
  for (int step = 1; step < 256; ++step)
    first.Member.Step();
  EXPECT_TRUE(reported.empty());
  first.Member.Step();
  EXPECT_EQ(reported, (std::vector<std::int64_t>{4}));
  // A stop request ends the search at the next checkpoint.
  fixture.Stop.request_stop();
  EXPECT_TRUE(fixture.Team->Ending());
  EXPECT_THROW(
      {
        for (int step = 0; step < 256; ++step)
          first.Member.Step();
      },
      TCancelled);
}

// A task handed off reaches a thread that waits, once, and the search ends
// when every thread waits with nothing queued.
TEST(Searchteamunit, HandedOffTasksReachWaitingThreads) {
  TTeamFixture fixture(2);
  for (TRecorder& member : fixture.Members) {
    member.OnBranch = [&](TRecorder&, std::int64_t) {
      while (fixture.Team->Waiting() == 0)
        std::this_thread::yield();
      for (std::int32_t value = 0; value < 3; ++value) {
        TTaskWriter task(TTaskEngine::Closure, TTaskForm::Node);
        task.Put(value);
        fixture.Team->HandOff(task);
      }
    };
  }
  fixture.Team->HandOut(1);
  fixture.Team->Run();
  std::vector<std::int32_t> tasks;
  for (const TRecorder& member : fixture.Members)
    tasks.insert(tasks.end(), member.Tasks.begin(), member.Tasks.end());
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<std::int32_t>{0, 1, 2}));
}

// A team whose engine feeds its own threads asks a member for work at its
// checkpoint while a thread waits, and what the member gives goes to that
// thread; a team whose engine hands off by itself does not ask.
TEST(Searchteamunit, AsksForWorkForWaitingThreadsOnlyWhenTheEngineFeedsThem) {
  for (const bool feed : {true, false}) {
    SCOPED_TRACE(feed ? "feeds" : "hands off");
    TTeamFixture fixture(2, {}, feed);
    for (TRecorder& member : fixture.Members) {
      member.OnBranch = [&](TRecorder& self, std::int64_t) {
        while (fixture.Team->Waiting() == 0)
          std::this_thread::yield();
        for (int step = 0; step < 256; ++step)
          self.Member.Step();
        ASSERT_EQ(self.Member.GiveDue, feed);
        if (!feed) return;
        ASSERT_TRUE(self.Member.ClaimWant());
        EXPECT_FALSE(self.Member.GiveBranches()) << "no branches to give";
        TTaskWriter task(TTaskEngine::Closure, TTaskForm::Node);
        task.Put(std::int32_t{42});
        self.Member.Give(task);
      };
    }
    fixture.Team->HandOut(1);
    fixture.Team->Run();
    std::vector<std::int32_t> tasks;
    for (const TRecorder& member : fixture.Members)
      tasks.insert(tasks.end(), member.Tasks.begin(), member.Tasks.end());
    EXPECT_EQ(tasks, feed ? std::vector<std::int32_t>{42} : std::vector<std::int32_t>{});
  }
}

// Once every thread waits, one member takes work from the other runs for
// all, as one worker: node tasks, branches as ranges and as tasks, until
// Take returns nothing.
TEST(Searchteamunit, TakesWorkFromOtherRunsWhenAllWait) {
  TStealingShare stealing;
  TRunConfig config;
  stealing.Into(config.Branches, 0, 2);
  stealing.Work.push_back({NodeTask(TTaskEngine::Closure, 7), {}});
  stealing.Work.push_back({"", {4, 6}});
  stealing.Work.push_back({BranchTask(TTaskEngine::Closure, 8, 9), {}});
  TTeamFixture fixture(2, config);
  fixture.Team->HandOut(10);
  fixture.Team->Run();
  EXPECT_EQ(fixture.AllBranches(), (std::vector<std::int64_t>{0, 1, 4, 5, 8}));
  EXPECT_EQ(fixture.Members[0].Tasks.size() + fixture.Members[1].Tasks.size(), 1u);
  EXPECT_EQ(stealing.TakenBy, (std::vector<std::int32_t>{1, 1, 1, 1}));
}

TEST(Searchteamunit, RefusesWorkThatIsNotOfThisSearch) {
  const std::vector<TTakenWork> wrong{{NodeTask(TTaskEngine::Sparse, 7), {}},
                                      {"", {3, 11}},
                                      {"", {2, 2}},
                                      {BranchTask(TTaskEngine::Closure, -1, 2), {}},
                                      {BranchTask(TTaskEngine::Closure, 1, 2) + "x", {}},
                                      {"C", {}}};
  for (const TTakenWork& work : wrong) {
    TStealingShare stealing;
    TRunConfig config;
    stealing.Into(config.Branches, 0, 0);
    stealing.Work.push_back(work);
    TTeamFixture fixture(2, config);
    fixture.Team->HandOut(10);
    EXPECT_THROW(fixture.Team->Run(), std::runtime_error) << work.Task.size() << " " << work.Branches.First;
  }
}

// A member asked for work gives the upper half of the branches its run has
// not started; another run of the same engine searches them from the bytes.
TEST(Searchteamunit, GivesUnstartedBranchesToAnotherRun) {
  TStealingShare stealing;
  TRunConfig config;
  stealing.Into(config.Branches, 0, 10);
  config.Branches.LookEvery = 1;
  stealing.Wanted = true;
  TTeamFixture giver(1, config);
  giver.Members[0].OnBranch = [](TRecorder& self, std::int64_t branch) {
    if (branch != 0) return;
    self.Member.Step();
    ASSERT_TRUE(self.Member.GiveDue);
    ASSERT_TRUE(self.Member.ClaimWant());
    EXPECT_FALSE(self.Member.ClaimWant()) << "one want claimed twice";
    EXPECT_TRUE(self.Member.GiveBranches());
  };
  giver.Team->HandOut(10);
  giver.Team->Run();
  EXPECT_EQ(giver.AllBranches(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  ASSERT_EQ(stealing.Given.size(), 1u);

  TStealingShare other;
  TRunConfig otherConfig;
  other.Into(otherConfig.Branches, 0, 0);
  other.Work.push_back({stealing.Given.front(), {}});
  TTeamFixture taker(2, otherConfig);
  taker.Team->HandOut(10);
  taker.Team->Run();
  EXPECT_EQ(taker.AllBranches(), (std::vector<std::int64_t>{5, 6, 7, 8, 9}));
}

// A member that holds branches handed on splits them for a thread that
// waits, so both threads search some.
TEST(Searchteamunit, SplitsHeldBranchesForWaitingThreads) {
  TStealingShare stealing;
  TRunConfig config;
  stealing.Into(config.Branches, 0, 0);
  stealing.Work.push_back({"", {0, 64}});
  TTeamFixture fixture(2, config);
  for (TRecorder& member : fixture.Members) {
    member.OnBranch = [](TRecorder& self, std::int64_t) {
      for (int step = 0; step < 256; ++step)
        self.Member.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  fixture.Team->HandOut(64);
  fixture.Team->Run();
  const std::vector<std::int64_t> all = fixture.AllBranches();
  ASSERT_EQ(all.size(), 64u);
  for (std::int64_t n = 0; n < 64; ++n)
    EXPECT_EQ(all[static_cast<std::size_t>(n)], n);
  EXPECT_FALSE(fixture.Members[0].Branches.empty());
  EXPECT_FALSE(fixture.Members[1].Branches.empty());
}

// The closure engine's node tasks come back as they were written, and
// bytes cut short or of another size are refused.
TEST(Searchteamunit, ClosureNodeTasksComeBackAsWritten) {
  std::vector<std::uint64_t> objects{0b1011};
  std::vector<std::uint64_t> attributes{0b0110, 0b1000};
  closure::TContext context{};
  context.Objects = 4;
  context.Attributes = 70;
  context.ObjectWords = 1;
  context.AttributeWords = 2;
  std::vector<std::uint64_t> intent{0b0110, 0b1};
  std::vector<std::uint64_t> dead{0b1000, 0};
  std::vector<std::int32_t> witness(70, -1);
  witness[5] = 2;
  const closure::TNode node{objects.data(), intent.data(), 3, 4, 3, witness.data(), dead.data()};
  TTaskWriter writer = closure::StartTask(2);
  closure::PutNode(writer, context, node);
  closure::PutNode(writer, context, node);
  const std::string bytes = writer.Take();
  TTaskReader reader(bytes, TTaskEngine::Closure);
  const std::vector<closure::TOwnedNode> nodes = closure::ReadNodes(reader, context);
  ASSERT_EQ(nodes.size(), 2u);
  for (const closure::TOwnedNode& back : nodes) {
    EXPECT_EQ(back.Extent, objects);
    EXPECT_EQ(back.Intent, intent);
    EXPECT_EQ(back.Dead, dead);
    EXPECT_EQ(back.Witness, witness);
    EXPECT_EQ(back.Start, 4);
    EXPECT_EQ(back.ExtentSize, 3);
  }
  for (const std::string& wrong : {bytes.substr(0, bytes.size() - 1), bytes + "x"}) {
    TTaskReader cut(wrong, TTaskEngine::Closure);
    EXPECT_THROW(closure::ReadNodes(cut, context), std::runtime_error);
  }
  EXPECT_THROW(static_cast<void>(TTaskReader(bytes, TTaskEngine::Sparse)), std::runtime_error);
}
