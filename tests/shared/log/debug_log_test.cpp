/*
 * Checks the debug log from its settings to the lines in its files: when it is switched on, how a
 * line is stamped, and when it moves on to another file. The fixture makes the log folder and
 * fixes the local time, because file names and line stamps are both built from that clock. Most
 * tests write through a logger and read the files back while it is still open, so each line must
 * have reached the disk when WriteLine returns. The expected texts are put together by small
 * helpers from the stamp, the thread tag and the message.
 */
#include "log/debug_log.h"

#include <gtest/gtest.h>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/thread.h"
#include "support/local_test_clock.h"
#include "support/log_files.h"
#include "text/exceptions.h"

namespace {

using kxtest::FilesIn;
using kxtest::LinesOf;

// Ends in a backslash because file names are appended to it directly. The logger is expected to
// report this form even when the setting lacks the backslash.
const std::u16string kFolder = u"C:\\Logs\\";

void SetDebugLogSetting(const char16_t* name, std::optional<std::u16string> value) {
  kxtest::SetProductSetting(u"WEB_CLNT_DEBUG", name, std::move(value));
}

// A thread without a log name is shown by its id, so this fits only lines written by the calling
// thread.
std::string Tag() { return std::to_string(GetCurrentThreadId()); }

// In HTML mode a line ends in <br>; for text mode the caller passes an empty end.
std::string Stamped(const std::string& stamp, const std::string& message, const char* end = "<br>") {
  return stamp + ">" + Tag() + "> " + message + end;
}

// Built from the module's folder name, the process id, day and month (13.12. gives 1312) and the
// time (17:31:34 gives 173134). It holds only for a file opened at the time set in SetUp.
std::string FirstFileName() {
  return KxToUtf8(GetModuleFolderName()) + "_" + std::to_string(GetCurrentProcessId()) + "_1312_173134.html";
}

class DebugLogTest : public testing::Test {
 protected:
  void SetUp() override {
    // CreateDirectoryW fails for a folder that exists, so each test has to begin without C:\Logs.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    kxtest::SetLocalTime(2026, 12, 13, 17, 31, 34);
  }
};

TEST_F(DebugLogTest, FirstLineOpensTheFirstFile) {
  SetDebugLogSetting(u"MASK", u"all");
  SetDebugLogSetting(u"PATH", u"C:\\Logs");
  auto logger = MakeDebugLogFromSettings();
  EXPECT_TRUE(logger->Enabled());
  EXPECT_EQ(logger->Path(), kFolder);
  EXPECT_TRUE(logger->Html());
  EXPECT_TRUE(FilesIn(kFolder).empty()) << "no file before the first line";
  logger->WriteLine(u"hello Grüße");
  ASSERT_EQ(FilesIn(kFolder), std::vector<std::string>{FirstFileName()});
  EXPECT_EQ(logger->CurrentFileName(), kFolder + KxFromUtf8(FirstFileName()));
  // The umlauts are expected as UTF-8 bytes. The literal is split before the last e because a hex
  // escape takes in every hex digit that follows, and e is one.
  EXPECT_EQ(
      LinesOf(logger->CurrentFileName()),
      (std::vector<std::string>{Stamped("13.12.26-17:31:34", "Start of Logfile:"), Stamped("13.12.26-17:31:34",
                                                                                           "hello Gr\xC3\xBC\xC3\x9F"
                                                                                           "e")}));
  // 61000 milliseconds move the clock from 17:31:34 to 17:32:35.
  KxAdvanceTestClock(61000);
  SetDebugLogThreadName(u"worker");
  logger->WriteLine(u"later");
  // An empty name brings the thread id back, as the closing line checked below shows.
  SetDebugLogThreadName(u"");
  EXPECT_EQ(LinesOf(logger->CurrentFileName()).back(), "13.12.26-17:32:35>worker> later<br>");
  // The name is fetched first because the closing line is written when the logger is destroyed,
  // and then it can no longer be asked.
  const std::u16string name = logger->CurrentFileName();
  logger.reset();
  EXPECT_EQ(LinesOf(name).back(), Stamped("13.12.26-17:32:35", "End of logfile."));
}

TEST_F(DebugLogTest, SwitchedOffWritesNothing) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_READONLY));
  // Two things keep the log off: a mask that is absent or other than ALL, and a folder that is
  // missing or cannot be written.
  struct Case {
    std::optional<std::u16string> mask;
    std::u16string path;
  } cases[] = {
      {std::nullopt, u"C:\\Logs\\"}, {u"None", u"C:\\Logs\\"},  {u"Trace", u"C:\\Logs\\"},
      {u"ALL", u"C:\\Missing\\"},    {u"ALL", u"C:\\Locked\\"},
  };
  for (const Case& c : cases) {
    SetDebugLogSetting(u"MASK", c.mask);
    SetDebugLogSetting(u"PATH", c.path);
    auto logger = MakeDebugLogFromSettings();
    EXPECT_FALSE(logger->Enabled()) << KxToUtf8(c.path);
    logger->WriteLine(u"nothing");
    logger.reset();
    EXPECT_TRUE(FilesIn(c.path).empty()) << KxToUtf8(c.path);
  }
  // Making a logger from the settings must not create the folder they name.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Missing"), INVALID_FILE_ATTRIBUTES);
  SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DebugLogTest, LineLimitFromTheSettings) {
  // Numbers below 100 are raised to 100, so 50 and -5 give the same limit. A text that is no
  // number, an empty one and an absent setting give 10000.
  struct Case {
    std::optional<std::u16string> setting;
    int32_t limit;
  } cases[] = {{u"50", 100}, {u"abc", 10000}, {std::nullopt, 10000}, {u"250", 250}, {u"-5", 100}, {u"", 10000}};
  for (const Case& c : cases) {
    SetDebugLogSetting(u"MAX LINES", c.setting);
    EXPECT_EQ(MakeDebugLogFromSettings()->MaxLines(), c.limit) << KxToUtf8(c.setting.value_or(u"(absent)"));
  }
}

TEST_F(DebugLogTest, RollsOverIntoNumberedFilesWithinOneSecond) {
  SetDebugLogSetting(u"MASK", u"ALL");
  SetDebugLogSetting(u"PATH", kFolder);
  SetDebugLogSetting(u"MAX LINES", u"100");
  auto logger = MakeDebugLogFromSettings();
  // The opening line counts towards the limit: with these 99 lines the first file holds exactly
  // 100, and the next line needs a new file.
  for (int i = 1; i <= 99; ++i) logger->WriteLine(KxFormat(u"line %d", i));
  const std::u16string first = logger->CurrentFileName();
  EXPECT_EQ(FilesIn(kFolder).size(), 1u);
  logger->WriteLine(u"line 100");
  const std::u16string second = logger->CurrentFileName();
  // Taking off five characters removes .html. The clock has not moved, so the base name is the
  // same and the number keeps the files apart.
  const std::string secondName = FirstFileName().substr(0, FirstFileName().size() - 5) + "_1.html";
  EXPECT_EQ(second, kFolder + KxFromUtf8(secondName));
  std::vector<std::string> old = LinesOf(first);
  // The line that points to the next file comes on top of the limit: 100 counted lines and one
  // pointer.
  ASSERT_EQ(old.size(), 101u);
  EXPECT_EQ(old[99], Stamped("13.12.26-17:31:34", "line 99"));
  EXPECT_EQ(old[100],
            "continue in next file: <a href=\"file:///" + KxToUtf8(second) + "\">" + KxToUtf8(second) + "</a>");
  EXPECT_EQ(LinesOf(second), (std::vector<std::string>{Stamped("13.12.26-17:31:34", "Start of Logfile:"),
                                                       Stamped("13.12.26-17:31:34", "line 100")}));
  for (int i = 101; i <= 199; ++i) logger->WriteLine(KxFormat(u"line %d", i));
  EXPECT_EQ(FilesIn(kFolder).size(), 3u);
  EXPECT_EQ(LinesOf(first).size(), 101u) << "the first file is not overwritten";
  EXPECT_EQ(LinesOf(second).size(), 101u);
}

TEST_F(DebugLogTest, TextModeNamesTheNextFilePlainly) {
  TKxLoger logger;
  logger.SetMask(u"All");
  logger.SetFormat(u"text");
  logger.SetMaxLines(100);
  logger.SetPath(kFolder);
  EXPECT_FALSE(logger.Html());
  // The opening line and 99 messages fill the first file, so the last message alone causes the
  // change of file.
  for (int i = 1; i <= 100; ++i) logger.WriteLine(u"x");
  const std::vector<std::string> files = FilesIn(kFolder);
  ASSERT_EQ(files.size(), 2u);
  // The first entry is taken for the older file. This fits names in sorted order, as the dot of
  // .txt sorts before the underscore of _1.
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".txt");
  const std::vector<std::string> old = LinesOf(kFolder + KxFromUtf8(files[0]));
  ASSERT_EQ(old.size(), 101u);
  EXPECT_EQ(old[1], Stamped("13.12.26-17:31:34", "x", ""));
  EXPECT_EQ(old[100], "continue in next file: " + KxToUtf8(logger.CurrentFileName()));
  // Any format name tried here other than text switches back to HTML.
  logger.SetFormat(u"anything");
  EXPECT_TRUE(logger.Html());
}

TEST_F(DebugLogTest, FailuresRaiseAndTheNextLineTriesAgain) {
  TKxLoger small;
  small.SetMask(u"ALL");
  // Set directly, a limit of 64 makes the first line raise, and no file appears; the same number
  // from the settings would be lifted to 100.
  small.SetMaxLines(64);
  small.SetPath(kFolder);
  EXPECT_THROW(small.WriteLine(u"never"), EInOutError);
  EXPECT_TRUE(FilesIn(kFolder).empty());

  std::ofstream(KxHostPath(u"C:\\Blocked")) << "a file where the folder should be";
  TKxLoger logger;
  logger.SetMask(u"ALL");
  logger.SetPath(u"C:\\Blocked\\");
  EXPECT_THROW(logger.WriteLine(u"lost"), EInOutError);
  ASSERT_TRUE(DeleteFileW(u"C:\\Blocked"));
  // The failed line is not kept for later. This call starts afresh, makes the folder now that the
  // name is free, and writes the opening line first.
  logger.WriteLine(u"kept");
  const std::vector<std::string> lines = LinesOf(logger.CurrentFileName());
  EXPECT_EQ(lines, (std::vector<std::string>{Stamped("13.12.26-17:31:34", "Start of Logfile:"),
                                             Stamped("13.12.26-17:31:34", "kept")}));
  // Without a mask a line is dropped before a path is needed, so writing does not raise.
  TKxLoger off;
  off.WriteLine(u"off by default");
  EXPECT_FALSE(off.Enabled());
}

}  // namespace
