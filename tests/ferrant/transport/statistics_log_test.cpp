/*
 * Checks the statistics log by writing known figures through WriteStatisticsLog and reading the
 * log file back. Each test points the process-wide logger at C:\logs with a mask of its own, fills
 * a TQuillonStatistics by hand, writes it, and compares the file line by line or looks for single
 * lines. The environment must be set before the logger is reinitialised, and the file name is
 * asked of the logger after the write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "support/logger.h"
#include "transport/quillon_statistics.h"
#include "transport/statistics_log.h"

namespace {

// Splits at CRLF and keeps an unterminated last piece. "a\r\nb" gives "a" and "b", while a text
// ending in CRLF adds no empty line after it. A file that cannot be opened gives no lines.
std::vector<std::string> FileLines(const std::u16string& path) {
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find("\r\n", pos);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

class StatisticsLogTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    // CreateDirectoryW fails on an existing folder, so this also requires a root without a C:\logs
    // from an earlier test.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\logs", nullptr));
    SetEnvironmentVariableW(u"QUILLON_LOG_PATH", u"C:\\logs");
  }
  static TKxLoger& Logger(const char16_t* mask) {
    SetEnvironmentVariableW(u"QUILLON_LOG_MASK", mask);
    // The mask is set just above and the path in SetUp, so both are in place when the logger
    // starts afresh.
    ReinitDebugLogForTesting();
    return *DebugLog();
  }
};

TEST_F(StatisticsLogTest, HeadingThenEachFunctionsFiguresInNameOrder) {
  TKxLoger& log = Logger(u"ALL");
  TQuillonStatistics statistics;
  TFunctionStatistics& login = statistics.Lookup(u"Login");
  login.FirstCallTime = 950;
  login.LastCallTime = 120;
  login.AverageTime = 535;
  login.MaxBytesInResponse = 700;
  login.MinBytesInResponse = 300;
  login.TotalBytesInResponse = 1000;
  login.Transactions = 5;
  login.Calls = 3;  // 1000 / 3 rounds to 333
  // Added after Login but expected before it. Plain code unit order would put "L" ahead of "g", so
  // the expected text holds only if names are sorted without regard to case.
  TFunctionStatistics& getList = statistics.Lookup(u"getList");
  getList.TotalBytesInResponse = 5;
  getList.Calls = 2;  // 5 / 2 rounds to 3
  getList.MaxBytesInResponse = 3;
  getList.MinBytesInResponse = 2;
  getList.Transactions = 2;
  getList.FirstCallTime = 10;
  getList.LastCallTime = 20;
  getList.AverageTime = 15;
  WriteStatisticsLog(statistics);

  const std::vector<std::string> expected = {
      "<br>",
      "<B>", "--------------------- Statistics ------------------<br>", "</B>",
      "<B>", "getList<br>", "</B>",
      "Execution Time for First Call: 10<br>", "Execution Time for Last Call: 20<br>",
      "Average Execution Time: 15<br>", "MaxBytesInResponse: 3<br>", "MinBytesInResponse: 2<br>",
      "TotalBytesInResponse: 5<br>", "AverageBytesInResponse: 3<br>", "Total Transactions count: 2<br>",
      "<B>", "Total Calls: 2<br>", "</B><br><br>",
      "<B>", "Login<br>", "</B>",
      "Execution Time for First Call: 950<br>", "Execution Time for Last Call: 120<br>",
      "Average Execution Time: 535<br>", "MaxBytesInResponse: 700<br>", "MinBytesInResponse: 300<br>",
      "TotalBytesInResponse: 1000<br>", "AverageBytesInResponse: 333<br>", "Total Transactions count: 5<br>",
      "<B>", "Total Calls: 3<br>", "</B><br><br>",
  };
  const std::vector<std::string> lines = FileLines(log.FileName());
  // With fewer than two lines, begin() + 2 below would run past the end.
  ASSERT_GE(lines.size(), 2u);
  // The file's head and its first line come before the statistics.
  const std::vector<std::string> written(lines.begin() + 2, lines.end());
  EXPECT_EQ(written, expected);
}

TEST_F(StatisticsLogTest, FunctionWithoutCallsHasNoAverage) {
  TKxLoger& log = Logger(u"ALL");
  TQuillonStatistics statistics;
  // Lookup creates the entry, and its Calls stays 0. The average must then be written as 0 instead
  // of being divided by the call count.
  statistics.Lookup(u"Logout").TotalBytesInResponse = 0;
  WriteStatisticsLog(statistics);
  const std::vector<std::string> lines = FileLines(log.FileName());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "AverageBytesInResponse: 0<br>"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total Calls: 0<br>"), lines.end());
}

TEST_F(StatisticsLogTest, NothingIsWrittenWhenTheLogIsOff) {
  TKxLoger& log = Logger(u"NONE");
  TQuillonStatistics statistics;
  // One entry with a call, so that an empty folder comes from the mask and not from a lack of
  // figures.
  statistics.Lookup(u"Login").Calls = 1;
  WriteStatisticsLog(statistics);
  EXPECT_EQ(log.FileName(), u"");
  EXPECT_TRUE(std::filesystem::is_empty(KxHostPath(u"C:\\logs")));
}

}  // namespace
