/*
 * Drives single loggers through their markers and compares the files they leave, line by line or
 * byte by byte. The first marker creates the file and puts a heading line in front; later markers
 * append to it, and destroying the logger adds the end line. Files are read while the logger is
 * still alive, so a marker must have reached the file by the time its call returns. File names
 * carry the time only to the second, and the test clock stands still, so expected names and stamps
 * are fixed texts until a test moves the clock.
 */
#include "log/api_call_logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brisquet/log/api_call_log_fixture.h"
#include "kx/clock.h"
#include "kx/format.h"

namespace {

using apilog::FileNameAt1731;
using apilog::InFolder;
using apilog::kFolder;
using apilog::MakeLogger;
using apilog::Stamped;
using kxtest::FilesIn;
using kxtest::LinesOf;
using Lines = std::vector<std::string>;

// Binary mode keeps each \r\n as written, which the text format's test compares. A file that
// cannot be opened yields an empty string.
std::string BytesOf(const std::u16string& file) {
  std::ifstream in(KxHostPath(file.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ApiCallLoggerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(apilog::PrepareLogFolder()); }
};

TEST_F(ApiCallLoggerTest, HtmlMarkersWriteTheirLines) {
  auto logger = MakeLogger();
  EXPECT_TRUE(FilesIn(kFolder).empty()) << "no file before the first line";
  logger->LogStart(u"X");
  const std::u16string file = InFolder(FileNameAt1731(".html"));
  ASSERT_EQ(FilesIn(kFolder), Lines{FileNameAt1731(".html")});
  EXPECT_EQ(logger->CurrentFileName(), file);
  EXPECT_EQ(LinesOf(file), (Lines{Stamped("Start of Logfile:"), "<B>", Stamped("X Started:"), "</B>"}));

  logger->LogEnd(u"X");
  logger->LogFailure(u"m");
  logger->LogError(u"e");
  logger->LogMessage(u"n");
  logger->LogFirstStart(u"Initialization");
  // LogFailure and LogError give the same markup here, and LogFirstStart puts a stamped line
  // without text before its start marker.
  EXPECT_EQ(LinesOf(file), (Lines{Stamped("Start of Logfile:"),
                                  "<B>",
                                  Stamped("X Started:"),
                                  "</B>",
                                  "<B>",
                                  Stamped("X Ended:"),
                                  "</B><br><br><br>",
                                  "<B><FONT COLOR=\"Red\">",
                                  Stamped("m"),
                                  "</B><br><br><br><br><FONT COLOR=\"BLACK\">",
                                  "<B><FONT COLOR=\"Red\">",
                                  Stamped("e"),
                                  "</B><br><br><br><br><FONT COLOR=\"BLACK\">",
                                  "</B>",
                                  Stamped("n"),
                                  "</B>",
                                  Stamped(""),
                                  "<B>",
                                  Stamped("Initialization Started:"),
                                  "</B>"}));
  // The eight are the heading, X Started, X Ended, m, e, n, the blank stamped line and
  // Initialization Started. Lines holding only markup are left out.
  EXPECT_EQ(logger->LineCount(), 8) << "only stamped lines count";

  logger.reset();
  EXPECT_EQ(LinesOf(file).back(), Stamped("End of logfile."));
}

TEST_F(ApiCallLoggerTest, TextMarkersWriteTheStampedLineAndSeparators) {
  auto logger = MakeLogger(u"text");
  EXPECT_FALSE(logger->Html());
  logger->LogStart(u"X");
  logger->LogEnd(u"X");
  logger->LogError(u"e");
  logger->LogMessage(u"n");
  logger->LogFailure(u"m");
  logger->LogFirstStart(u"I");
  const std::u16string file = InFolder(FileNameAt1731(".txt"));
  ASSERT_EQ(FilesIn(kFolder), Lines{FileNameAt1731(".txt")});
  const std::string stamp = "13.12.26-17:31:34:250>> ";
  // One line of 107 dashes followed by five empty lines.
  const std::string separator = std::string(107, '-') + "\r\n" + "\r\n\r\n\r\n\r\n" + "\r\n";
  // In text format the separator follows LogEnd and LogFailure but not LogError, and LogFirstStart
  // writes no blank stamped line.
  EXPECT_EQ(BytesOf(file), stamp + "Start of Logfile:\r\n" + stamp + "X Started:\r\n" + stamp + "X Ended:\r\n" +
                               separator + stamp + "e\r\n" + stamp + "n\r\n" + stamp + "m\r\n" + separator + stamp +
                               "I Started:\r\n");
  // A format other than text selects HTML, so an unknown word does not keep the earlier choice.
  // The file was compared before this switch.
  logger->SetFormat(u"anything else");
  EXPECT_TRUE(logger->Html());
}

TEST_F(ApiCallLoggerTest, MillisecondsAreNotPadded) {
  struct Case {
    WORD milliseconds;
    const char* stamp;
  } cases[] = {{7, "13.12.26-17:31:34:7"}, {40, "13.12.26-17:31:34:40"}, {0, "13.12.26-17:31:34:0"}, {999, "13.12.26-17:31:34:999"}};
  for (const Case& c : cases) {
    kxtest::SetLocalTime(2026, 12, 13, 17, 31, 34, c.milliseconds);
    auto logger = MakeLogger();
    logger->LogMessage(u"n");
    // Index 2 is the message: index 0 holds the heading and index 1 the opening markup line.
    EXPECT_EQ(LinesOf(logger->CurrentFileName())[2], Stamped("n", "<br>", c.stamp));
    // The logger must end before the folder is emptied, as its destructor still writes the end
    // line.
    logger.reset();
    apilog::EmptyLogFolder();
  }
}

TEST_F(ApiCallLoggerTest, OffWritesNothing) {
  // The whole mask has to read ALL: neither an empty mask nor one that merely begins with ALL
  // turns the logger on.
  for (const char16_t* mask : {u"None", u"NONE", u"Trace", u"", u"ALLX"}) {
    ApiCall::TKxLoger logger;
    logger.SetMask(mask);
    logger.SetPath(kFolder);
    EXPECT_FALSE(logger.Enabled());
    logger.LogFirstStart(u"X");
    logger.LogStart(u"X");
    logger.LogMessage(u"n");
    logger.LogError(u"e");
    logger.LogFailure(u"f");
    logger.LogEnd(u"X");
  }
  EXPECT_TRUE(FilesIn(kFolder).empty());
  auto enabled = MakeLogger();
  enabled->SetMask(u"aLL");
  EXPECT_TRUE(enabled->Enabled());
  enabled.reset();
  EXPECT_TRUE(FilesIn(kFolder).empty()) << "a logger that never wrote leaves no file, not even at its end";
}

TEST_F(ApiCallLoggerTest, RollsOverAfterTheLineLimitIntoDistinctFiles) {
  auto logger = MakeLogger(u"HTML", 100);
  // The heading counts too, so 1 + 99 messages reach the limit of 100 exactly and the first file
  // is still the current one.
  for (int i = 1; i <= 99; ++i) logger->LogMessage(KxFormat(u"n%d", i));
  const std::u16string first = InFolder(FileNameAt1731(".html"));
  EXPECT_EQ(logger->LineCount(), 100);
  EXPECT_EQ(FilesIn(kFolder).size(), 1u);

  logger->LogMessage(u"n100");  // the 101st stamped line
  const std::u16string second = InFolder(FileNameAt1731("_2.html"));
  ASSERT_EQ(logger->CurrentFileName(), second);
  const Lines old = LinesOf(first);
  // One heading, three lines for each of the 99 messages and the closing reference to the next
  // file: 299 lines. The file that is left gets no end line.
  ASSERT_EQ(old.size(), 1u + 3 * 99 + 1);
  EXPECT_EQ(old[old.size() - 2], "</B>");
  EXPECT_EQ(old.back(), "continue in next file: <a href=\"file:///" + KxToUtf8(second) + "\">" + KxToUtf8(second) + "</a>");
  EXPECT_EQ(LinesOf(second), (Lines{Stamped("Start of Logfile:"), "</B>", Stamped("n100"), "</B>"}))
      << "the whole marker goes into the new file";

  // The second file holds its heading and n100 to n198, again 100 stamped lines, so n199 is the
  // one that opens the third.
  for (int i = 101; i <= 199; ++i) logger->LogMessage(KxFormat(u"n%d", i));
  const std::u16string third = InFolder(FileNameAt1731("_3.html"));
  EXPECT_EQ(logger->CurrentFileName(), third);
  EXPECT_EQ(FilesIn(kFolder).size(), 3u);
  EXPECT_EQ(LinesOf(first), old) << "the first file is intact";
  EXPECT_EQ(LinesOf(second).size(), 1u + 3 * 99 + 1);
  EXPECT_EQ(LinesOf(third), (Lines{Stamped("Start of Logfile:"), "</B>", Stamped("n199"), "</B>"}));

  // A second later the next file takes that second's name.
  KxAdvanceTestClock(1000);
  // The third file already has its heading and n199; n200 to n297 fill it up to 100, and n298
  // opens the next. The numbering suffix is gone because no file has yet been made for 17:31:35.
  for (int i = 200; i <= 298; ++i) logger->LogMessage(KxFormat(u"n%d", i));
  EXPECT_EQ(logger->CurrentFileName(), InFolder(KxToUtf8(GetModuleFolderName()) + "_1312_173135.html"));
}

TEST_F(ApiCallLoggerTest, TextModeNamesTheNextFilePlainly) {
  auto logger = MakeLogger(u"text", 100);
  // The heading and 99 messages fill the first file and the hundredth message moves on, which
  // leaves 100 stamped lines and the reference.
  for (int i = 1; i <= 100; ++i) logger->LogMessage(u"x");
  const Lines old = LinesOf(InFolder(FileNameAt1731(".txt")));
  ASSERT_EQ(old.size(), 101u);
  EXPECT_EQ(old.back(), "continue in next file: " + KxToUtf8(InFolder(FileNameAt1731("_2.txt"))));
}

TEST_F(ApiCallLoggerTest, AFileLeftByAnotherRunIsOverwritten) {
  const std::u16string file = InFolder(FileNameAt1731(".html"));
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the logger opens the file.
  std::ofstream(KxHostPath(file.c_str()), std::ios::binary) << "left by another process\r\n";
  auto logger = MakeLogger();
  logger->LogMessage(u"n");
  EXPECT_EQ(logger->CurrentFileName(), file);
  // The old file neither pushes the logger on to the _2 name nor keeps any of its text; that
  // suffix is for files the logger itself has made.
  EXPECT_EQ(LinesOf(file), (Lines{Stamped("Start of Logfile:"), "</B>", Stamped("n"), "</B>"}));
}

TEST_F(ApiCallLoggerTest, AnUnwritableFolderRaisesAndTheNextLineTriesAgain) {
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_READONLY));
  auto logger = MakeLogger();
  {
    // Root may write into a read-only folder, so without this guard the expected error would not
    // occur in a test run as root.
    apilog::NoWriteOverride guard;
    try {
      logger->LogMessage(u"lost");
      ADD_FAILURE() << "no error raised";
    } catch (const ApiCall::EApiCallLogError& error) {
      EXPECT_NE(error.ErrorCode(), 0u);
      EXPECT_NE(error.Message().find(InFolder(FileNameAt1731(".html"))), std::u16string::npos);
    }
    EXPECT_TRUE(FilesIn(kFolder).empty());
    // The failed first attempt must leave the logger without a file, so that this call tries to
    // open one again and raises too. EInOutError is caught here as the base type.
    EXPECT_THROW(logger->LogStart(u"again"), EInOutError) << "the unit's error is an input/output error";
  }
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_NORMAL));
  logger->LogMessage(u"kept");
  // Neither failed marker turns up later, and the heading is written once, with the first marker
  // that succeeds.
  EXPECT_EQ(LinesOf(logger->CurrentFileName()), (Lines{Stamped("Start of Logfile:"), "</B>", Stamped("kept"), "</B>"}));
}

TEST_F(ApiCallLoggerTest, MissingFoldersAreMadeAndASmallLimitNeverOpensAFile) {
  auto logger = MakeLogger();
  // A logger given its path directly makes the missing folders, while one built from the settings
  // stays off when its folder is missing.
  logger->SetPath(u"C:\\Logs\\deeper\\still\\");
  logger->LogMessage(u"n");
  EXPECT_EQ(FilesIn(u"C:\\Logs\\deeper\\still\\"), Lines{FileNameAt1731(".html")});

  // SetMaxLines accepts 64, but the first marker raises instead of opening a file. Going through
  // the settings would have raised the limit to 100.
  auto small = MakeLogger(u"HTML", 64);
  EXPECT_THROW(small->LogMessage(u"never"), ApiCall::EApiCallLogError);
  // FilesIn lists folders as well, so the one made above is the sole entry.
  EXPECT_EQ(FilesIn(kFolder), Lines{"deeper"});
}

// Only the first character decides and its case matters: J alone is enough, and an empty name
// gives an empty prefix.
TEST(ApiCallLogFilePrefix, OnlyACapitalJ) {
  struct Case {
    const char16_t* library;
    const char16_t* prefix;
  } cases[] = {{u"JBrisquet.dll", u"MP_"}, {u"J", u"MP_"}, {u"jbrisquet.dll", u""}, {u"libbrisquet.so", u""}, {u"", u""}};
  for (const Case& c : cases) EXPECT_EQ(ApiCall::LogFilePrefix(c.library), c.prefix) << KxToUtf8(c.library);
}

}  // namespace
