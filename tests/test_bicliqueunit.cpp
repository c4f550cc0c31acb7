#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "Bicliqueunit.h"
#include "BruteForce.h"
#include "TestScale.h"

namespace {

std::unique_ptr<TBicliques> Engine(const std::vector<std::string>& rows) {
  const auto width = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
  auto engine = std::make_unique<TBicliques>(static_cast<std::int32_t>(rows.size()), width);
  for (std::size_t s = 0; s < rows.size(); ++s)
    engine->Rows[s]->FromBinStr(rows[s]);
  return engine;
}

struct TResult {
  std::string Targets;
  std::string Sources;
  std::int32_t Tag;
  bool operator==(const TResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TResult& r) {
  return out << r.Targets << " / " << r.Sources << " tag " << r.Tag;
}

// Results in list order, with their source sides (first RowCount bits).
std::vector<TResult> Results(const TBicliques& engine) {
  std::vector<TResult> results;
  TBitArray sources(engine.RowCount);
  for (std::int32_t u = 0; u < engine.Results->ItemCount(); ++u) {
    const TBitArray* targets = engine.Results->Items[static_cast<std::size_t>(u)];
    engine.RowsOf(u, &sources);
    results.push_back({targets->ToBinStr(), sources.ToBinStr(), targets->Tag});
  }
  return results;
}

// Sorted, unique, spare bits 0, every target set of ColumnCount bits.
void ExpectListInvariants(const TBicliques& engine) {
  const auto& items = engine.Results->Items;
  for (std::size_t u = 0; u < items.size(); ++u) {
    EXPECT_EQ(items[u]->Size, engine.ColumnCount);
    if (u > 0) {
      EXPECT_LT(items[u - 1]->Compare(items[u]), 0) << "not strictly ascending at " << u;
    }
    if (items[u]->Size % 8 != 0) {
      EXPECT_EQ(items[u]->Bytes.back() & (0xff >> (items[u]->Size % 8)), 0) << "spare bits set at " << u;
    }
  }
  EXPECT_EQ(engine.Frontier->ItemCount(), 0);
  EXPECT_EQ(engine.NewResults->ItemCount(), 0);
}

} // namespace

TEST(TBicliques, WorkedCasesGiveTheirResultsTagsAndPasses) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<TResult> results;
    std::int32_t passes;
  };
  const Case cases[] = {
      {"no sources", {}, {}, 1},
      {"single source", {"0110"}, {{"0110", "1", 0}}, 1},
      {"single empty source", {"000"}, {{"000", "1", 0}}, 1},
      {"worked example", {"11110", "00111"}, {{"00110", "11", 1}, {"00111", "01", 1}, {"11110", "10", 0}}, 2},
      {"no common column", {"10", "01"}, {{"00", "11", 1}, {"01", "01", 1}, {"10", "10", 0}}, 2},
      {"one source holds the others' targets",
       {"01", "11", "10"},
       {{"00", "111", 2}, {"01", "110", 0}, {"10", "011", 2}, {"11", "010", 1}},
       2},
      {"every set but the full one",
       {"110", "011", "101"},
       {{"000", "111", 2},
        {"001", "011", 2},
        {"010", "110", 1},
        {"011", "010", 1},
        {"100", "101", 2},
        {"101", "001", 2},
        {"110", "100", 0}},
       3},
      {"identical sources keep the first tag", {"111", "111"}, {{"111", "11", 0}}, 1},
      {"all zero", {"0000", "0000", "0000"}, {{"0000", "111", 0}}, 1},
      {"no columns", {"", "", ""}, {{"", "111", 0}}, 1},
      {"eight targets, one each",
       {"10000000", "01000000"},
       {{"00000000", "11", 1}, {"01000000", "01", 1}, {"10000000", "10", 0}},
       2},
      // All 64 targets of the set in its second word: a part of 64 members.
      {"a full second word",
       {std::string(64, '0') + std::string(64, '1'), std::string(128, '0')},
       {{std::string(128, '0'), "11", 1}, {std::string(64, '0') + std::string(64, '1'), "10", 0}},
       1},
  };
  for (const auto& c : cases) {
    auto engine = Engine(c.rows);
    EXPECT_EQ(engine->Run(), static_cast<std::int32_t>(c.results.size())) << c.name;
    EXPECT_EQ(Results(*engine), c.results) << c.name;
    EXPECT_EQ(engine->Passes(), c.passes) << c.name;
    ExpectListInvariants(*engine);
  }
}

TEST(TBicliques, UnfilledEngineHasOneEmptyResult) {
  TBicliques engine(4, 10);
  EXPECT_EQ(engine.Run(), 1);
  EXPECT_EQ(Results(engine), (std::vector<TResult>{{"0000000000", "1111", 0}}));
}

TEST(TBicliques, RowsOfTheEmptyTargetSetFillsEveryByte) {
  auto engine = Engine({"10", "01", "00"});
  engine->Run();
  TBitArray out(3);
  engine->RowsOf(0, &out); // "00" sorts first
  EXPECT_EQ(out.Bytes, std::vector<std::uint8_t>{255});
}

TEST(TBicliques, ClosureAddsEveryTargetCommonToTheSourcesOfTheSet) {
  auto engine = Engine({"1101", "1110", "0111"});
  engine->BuildColumns();
  struct Case {
    std::string set, closure;
  };
  const Case cases[] = {{"1000", "1100"}, {"0100", "0100"}, {"0010", "0110"},
                        {"0001", "0101"}, {"1101", "1101"}, {"0110", "0110"}};
  for (const auto& c : cases) {
    TBitArray set(4);
    set.FromBinStr(c.set);
    engine->Closure(&set);
    EXPECT_EQ(set.ToBinStr(), c.closure) << c.set;
  }
}

TEST(TBicliques, MatchesEveryIntersectionOfRowsOnRandomMatrices) {
  std::mt19937 random(20261210);
  for (int round = 0; round < Rounds(300); ++round) {
    const std::size_t rows = random() % 15;
    const std::size_t columns = random() % 71;
    const auto matrix = bruteforce::RandomMatrix(random, rows, columns);
    auto engine = Engine(matrix);
    engine->Run();
    std::vector<TResult> expected;
    for (const auto& [targets, sources] : bruteforce::Bicliques(matrix))
      expected.push_back({targets, sources, 0});
    auto actual = Results(*engine);
    for (auto& r : actual)
      r.Tag = 0; // tags are checked on the worked cases
    ASSERT_EQ(actual, expected) << "round " << round << ", " << rows << " x " << columns;
    ExpectListInvariants(*engine);
  }
}
