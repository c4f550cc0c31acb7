// Reading sorted runs back from their temporary file: every line of a run,
// in order, keyed as the sort in memory keys it, whatever the buffer size
// (lines that cross a buffer's end or outgrow it included); runs side by
// side in one file stay apart; a run cut inside a line is an error.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lineblocksunit.h"
#include "Runfileunit.h"
#include "Runreaderunit.h"

namespace {

std::vector<std::string> ReadRun(const TTempFile& file, TRun run, std::size_t bufferSize) {
  TRunReader reader(file, run, bufferSize);
  std::vector<std::string> lines;
  while (reader.Advance()) {
    EXPECT_EQ(reader.Key, KeyAt(reader.Line.data(), reader.Line.size(), 0)) << reader.Line;
    lines.emplace_back(reader.Line);
  }
  return lines;
}

} // namespace

TEST(RunReader, ReadsEveryLineOfItsRunWhateverTheBuffer) {
  TTempFile file(::testing::TempDir());
  std::mt19937 random(3);
  // Three runs one after another, the middle one empty; lines of 1 to 40
  // bytes, so that some span several buffers.
  std::vector<std::vector<std::string>> lines(3);
  std::vector<TRun> runs;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::int64_t begin = file.Size();
    const std::size_t count = r == 1 ? 0 : 1 + random() % 60;
    for (std::size_t k = 0; k < count; ++k) {
      std::string line(1 + random() % 40, ' ');
      for (char& c : line)
        c = static_cast<char>('0' + random() % 75);
      file.Append(line + "\n");
      lines[r].push_back(line);
    }
    runs.push_back({begin, file.Size()});
  }
  for (const std::size_t bufferSize : {1u, 2u, 3u, 7u, 16u, 64u, 4096u}) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", run " + std::to_string(r));
      EXPECT_EQ(ReadRun(file, runs[r], bufferSize), lines[r]);
    }
  }
}

TEST(RunReader, ARunCutInsideALineIsAnError) {
  TTempFile file(::testing::TempDir());
  file.Append("first\nsecond\nthi");
  TRunReader reader(file, {0, file.Size()}, 4);
  ASSERT_TRUE(reader.Advance());
  EXPECT_EQ(reader.Line, "first");
  ASSERT_TRUE(reader.Advance());
  EXPECT_EQ(reader.Line, "second");
  try {
    reader.Advance();
    ADD_FAILURE() << "a run that ends inside a line was read to its end";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("a sorted run ends inside a line"), std::string::npos)
        << error.what();
  }
}
