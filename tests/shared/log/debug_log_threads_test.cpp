/*
 * Lets eight threads write through one logger with a small line limit, then reads the files back
 * to see that no line is lost, doubled or mixed with another. The clock stands still, so all
 * stamped lines carry the same time and all files differ only in their number.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "log/debug_log.h"
#include "support/local_test_clock.h"
#include "support/log_files.h"

namespace {

TEST(DebugLogThreadsTest, ThreadsLoseAndInterleaveNoLine) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetLocalTime(2026, 12, 13, 17, 31, 34);
  const std::u16string folder = u"C:\\Logs\\";
  {
    // The logger lives in this block so that its closing line is written before the files are
    // read.
    TKxLoger logger;
    logger.SetMask(u"ALL");
    logger.SetMaxLines(100);
    logger.SetPath(folder);
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop changes it while earlier threads
    // are running.
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&logger, t] {
        SetDebugLogThreadName(KxFormat(u"writer%d", t));
        for (int i = 0; i < 1000; ++i) logger.WriteLine(KxFormat(u"message %d %d", t, i));
      });
    for (std::thread& thread : threads) thread.join();
  }
  std::map<int, std::set<int>> seen;
  size_t files = 0;
  for (const std::string& name : kxtest::FilesIn(folder)) {
    ++files;
    const std::vector<std::string> lines = kxtest::LinesOf(folder + KxFromUtf8(name));
    ASSERT_FALSE(lines.empty());
    size_t stamped = 0;
    for (const std::string& line : lines) {
      // The pointer to the next file has no stamp and does not count towards the limit.
      if (line.rfind("continue in next file: <a href=\"file:///", 0) == 0) continue;
      ++stamped;
      int t = -1;
      int i = -1;
      char tail[8] = {};
      // The number after message is read but not stored, so a full match gives 3. The tail must be
      // exactly <br>, which rules out a second message on the same line.
      if (std::sscanf(line.c_str(), "13.12.26-17:31:34>writer%d> message %*d %d%7s", &t, &i, tail) == 3 &&
          std::string(tail) == "<br>") {
        EXPECT_TRUE(seen[t].insert(i).second) << "twice: " << line;
      } else {
        EXPECT_TRUE(line.find("> Start of Logfile:<br>") != std::string::npos ||
                    line.find("> End of logfile.<br>") != std::string::npos)
            << "not a whole line: " << line;
      }
    }
    EXPECT_LE(stamped, 100u) << name;
  }
  // A file takes at most 99 messages beside its opening line, so 8000 messages need at least 81
  // files.
  EXPECT_GT(files, 80u);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[t].size(), 1000u) << "writer " << t;
}

}  // namespace
