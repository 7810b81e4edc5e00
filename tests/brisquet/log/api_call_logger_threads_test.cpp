/*
 * Eight threads write start markers through one shared logger, and the file is then read back to
 * prove that no marker was split, lost or doubled. A marker is three lines, so any interleaving
 * shows as a line out of its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "brisquet/log/api_call_log_fixture.h"
#include "kx/format.h"

namespace {

TEST(ApiCallLoggerThreadsTest, MarkersOfThreadsStayWholeAndAreAllCounted) {
  ASSERT_NO_FATAL_FAILURE(apilog::PrepareLogFolder());
  constexpr int kThreads = 8;
  constexpr int kMarkers = 500;
  auto logger = apilog::MakeLogger();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kMarkers; ++i) logger->LogStart(KxFormat(u"T%d.%d", t, i));
      });
    for (std::thread& thread : threads) thread.join();
  }
  const std::vector<std::string> lines = kxtest::LinesOf(logger->CurrentFileName());
  // The 4001 stamped lines stay below the fixture's limit of 10000, so everything must be in a
  // single file.
  ASSERT_EQ(kxtest::FilesIn(apilog::kFolder).size(), 1u);
  // 1 heading + 3 x 8 x 500 = 12001 lines.
  ASSERT_EQ(lines.size(), 1u + 3 * kThreads * kMarkers);
  EXPECT_EQ(lines[0], apilog::Stamped("Start of Logfile:"));
  std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kMarkers, false));
  for (size_t at = 1; at + 2 < lines.size(); at += 3) {
    ASSERT_EQ(lines[at], "<B>") << "line " << at;
    ASSERT_EQ(lines[at + 2], "</B>") << "line " << at + 2;
    int t = -1;
    int i = -1;
    char tail[16] = {};
    // The tail takes what follows the colon, so text from another thread on the same line fails
    // the comparison with <br>.
    ASSERT_EQ(std::sscanf(lines[at + 1].c_str(), "13.12.26-17:31:34:250>> T%d.%d Started:%15s", &t, &i, tail), 3)
        << lines[at + 1];
    ASSERT_EQ(std::string(tail), "<br>");
    ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kMarkers) << lines[at + 1];
    // With the line count fixed above, no pair seen twice means that all 4000 were written.
    EXPECT_FALSE(seen[t][i]) << "twice: " << lines[at + 1];
    seen[t][i] = true;
  }
  EXPECT_EQ(logger->LineCount(), 1 + kThreads * kMarkers) << "every stamped line counted once";
}

}  // namespace
