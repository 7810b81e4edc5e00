/*
 * Runs the logger against real files and checks what ends up in them. The fixture sets a test
 * clock, a log folder and a mask, and Logger() rebuilds the shared log so that it picks up the
 * current settings. Tests then write through the free log functions and read the files back by
 * host path. They cover file names, line format, roll-over to further files, masking of secrets,
 * access rights and the thread tags.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/log_secret_names.h"
#include "kx/thread.h"
#include "support/host_file.h"
#include "support/logger.h"
#include "support/registry_settings.h"

namespace {

using kx::test::ReadHostFile;

// Splits at CR LF and drops the separators. A last line without one is kept, and a final CR LF
// adds no empty line: "a\r\nb\r\n" gives a and b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    // The third field is the day of the week and the fourth the day of the month.
    SYSTEMTIME t = {2026, 12, 0, 13, 19, 5, 1, 123};
    KxSetTestClockSystemTime(&t);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\logs", nullptr));
    // Set before any logger is made, because settings take effect when Logger() rebuilds the log.
    SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL");
    SetEnvironmentVariableW(u"QUILLON_LOG_PATH", u"C:\\logs");
  }
  // Call this after changing a setting, not before: the environment and registry values count from
  // the rebuild on.
  static TKxLoger& Logger() {
    ReinitDebugLogForTesting();
    return *DebugLog();
  }
  static std::vector<std::string> LogFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(KxHostPath(u"C:\\logs")))
      files.push_back(entry.path().string());
    // A directory iterator promises no order. The roll-over test relies on name order being the
    // order in which the files were made.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(LoggerTest, FileNameAndBeginning) {
  TKxLoger& log = Logger();
  ASSERT_TRUE(log.Enabled());
  LogDebug(u"first <message> & more");
  // Read after logging, so the name and stamps match only because the test clock gives the logger
  // the same second and millisecond.
  SYSTEMTIME local;
  GetLocalTime(&local);
  const std::u16string expected =
      u"C:\\logs\\" + GetModuleFolderName() +
      KxFormat(u"_%u_%02u%02u_%02u%02u%02u.html", static_cast<unsigned>(GetCurrentProcessId()), local.wDay,
               local.wMonth, local.wHour, local.wMinute, local.wSecond);
  EXPECT_EQ(log.FileName(), expected);
  const std::vector<std::string> lines = Lines(ReadHostFile(KxHostPath(expected.c_str())));
  // The file begins with a header and a start line, so the first message is the third line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><head><br>");
  const std::string stamp = KxToUtf8(FormatLogTime(local));
  const std::string tag = KxToUtf8(KxFormat(u"[pid: %u, tid: %u]", static_cast<unsigned>(GetCurrentProcessId()),
                                            static_cast<unsigned>(GetCurrentThreadId())));
  EXPECT_EQ(lines[1], stamp + ">" + tag + "> Start of Logfile:<br>");
  // Markup characters in a message are escaped, while the closing <br> is the logger's own.
  EXPECT_EQ(lines[2], stamp + ">" + tag + "> first &lt;message&gt; &amp; more<br>");
  EXPECT_EQ(stamp.size(), 21u);  // DD.MM.YY-HH:MM:SS.zzz
}

TEST_F(LoggerTest, AThreadsTagFollowsTheClassOfEachOfItsJobs) {
  TKxLoger& log = Logger();
  // One thread runs all three jobs, so a tag remembered from the first job would show up in the
  // second.
  std::thread kept([] {
    // The same thread runs one class's job, another's, then the first's again.
    for (const char16_t* className : {u"TGeneralHttpThr", u"TPingThr", u"TGeneralHttpThr"}) {
      SetThreadLogTag(className);
      LogDebug(std::u16string(u"job of ") + className);
      ClearThreadLogTag();
    }
  });
  kept.join();
  const std::vector<std::string> lines = Lines(ReadHostFile(KxHostPath(log.FileName().c_str())));
  std::vector<std::string> jobs;
  for (const std::string& line : lines)
    if (line.find("job of") != std::string::npos) jobs.push_back(line.substr(line.find('>') + 1));
  ASSERT_EQ(jobs.size(), 3u);
  // Taken from the first job and expected in all three, which also proves that the thread id
  // stayed the same.
  const std::string ids = jobs[0].substr(jobs[0].find('['), jobs[0].find(']') - jobs[0].find('[') + 1);
  EXPECT_EQ(jobs[0], "GeneralHttp" + ids + "> job of TGeneralHttpThr<br>");
  EXPECT_EQ(jobs[1], "Ping" + ids + "> job of TPingThr<br>");
  EXPECT_EQ(jobs[2], "GeneralHttp" + ids + "> job of TGeneralHttpThr<br>");
}

TEST_F(LoggerTest, MaskFromTheEnvironmentOrTheRegistry) {
  SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"all");
  EXPECT_TRUE(Logger().Enabled());
  SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL ");
  // Case does not matter in the mask, but blanks are not trimmed: "ALL " is not ALL and leaves the
  // log off.
  EXPECT_FALSE(Logger().Enabled());
  SetEnvironmentVariableW(u"QUILLON_LOG_MASK", nullptr);
  EXPECT_FALSE(Logger().Enabled());  // default "NONE"
  // With the environment variable gone, the registry value decides.
  WriteKxRegistryString(u"FERRANT_DEBUG", u"MASK", u"ALL");
  EXPECT_TRUE(Logger().Enabled());
  SetEnvironmentVariableW(u"QUILLON_LOG_PATH", u"C:\\missing");
  // A configured folder that does not exist turns the log off, even with the mask at ALL.
  EXPECT_FALSE(Logger().Enabled());
}

TEST_F(LoggerTest, RollsOverAfterOneHundredCountedLinesWithAContinuationAnchor) {
  WriteKxRegistryString(u"FERRANT_DEBUG", u"MAX LINES", u"50");  // raised to 100
  Logger();
  for (int i = 0; i < 250; ++i) {
    if (i % 50 == 0) LogNotice(u"markup around this line does not count");
    LogDebug(KxFormat(u"line %d", i));
  }
  const std::vector<std::string> files = LogFiles();
  // That makes 261 counted lines, so the files hold 100, 100 and 61.
  ASSERT_EQ(files.size(), 3u);  // 250 lines + 3 x 2 file lines + 5 notices
  for (size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f]);
    const std::vector<std::string> lines = Lines(ReadHostFile(files[f]));
    size_t counted = 0;
    // Counted lines are recognised by their ending. The link to the next file ends in </a> and so
    // stays out of the count.
    for (const std::string& line : lines)
      if (line.size() >= 4 && line.compare(line.size() - 4, 4, "<br>") == 0) ++counted;
    EXPECT_EQ(lines.front().rfind("<head>", 0), 0u);
    if (f + 1 < files.size()) {
      EXPECT_EQ(counted, 100u);
      const std::string next = KxToUtf8(KxWindowsPath(files[f + 1]));
      // The link must name the following file by its Windows path, not by the host path used to
      // open it here.
      EXPECT_EQ(lines.back(), "continue in next file: <a href=\"file:///" + next + "\">" + next + "</a>");
    } else {
      EXPECT_LT(counted, 100u);
    }
  }
}

TEST_F(LoggerTest, SecretsAreWrittenMasked) {
  TKxLoger& log = Logger();
  LogDebug(u"request: {\r\n0: \"0:conststr:Login\",\r\n4: \"0:conststr:S3ss10nText\",\r\n"
           u"6: \\00000030\\0:conststr:{US_NAME:bob,US_PASSWORD:hunter2}\r\n}");
  LogDebug(u"Cookie: QCSession=abcdef; LWSSO_COOKIE_KEY=xyz");
  LogDebug(u"Authorization: Basic Ym4xAxi9icMrnyJ=");
  const std::string text = ReadHostFile(KxHostPath(log.FileName().c_str()));
  for (const char* secret : {"S3ss10nText", "hunter2", "abcdef", "xyz", "Ym4xAxi9icMrnyJ="})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // The checks above would also pass on an empty log. These show that the lines were written, with
  // the names readable and the values replaced.
  EXPECT_NE(text.find("US_PASSWORD:***"), std::string::npos);
  EXPECT_NE(text.find("0:conststr:***"), std::string::npos);
  EXPECT_NE(text.find("QCSession=***"), std::string::npos);
  EXPECT_NE(text.find("Authorization: Basic ***"), std::string::npos);
}

// Every name of the one list of secret names is masked here: a name added to the list needs no
// change of the transport.
TEST_F(LoggerTest, EveryNameOfTheSharedListIsWrittenMasked) {
  TKxLoger& log = Logger();
  std::vector<std::string> values;
  for (const KxLogSecretName& entry : KxLogSecretNames()) {
    // An entry marked anywhere must also match inside a longer name, so it is tried with text on
    // both sides. Other entries are tried exactly as listed.
    const std::u16string name = entry.anywhere ? u"Old" + std::u16string(entry.text) + u"_1" : std::u16string(entry.text);
    // Numbered values (v0SecretValue, v1SecretValue) let a failure point to the list entry that
    // was not masked.
    values.push_back(KxToUtf8(KxFormat(u"v%dSecretValue", static_cast<int>(values.size()))));
    LogDebug(u"record: {ID:7, " + name + u": \"" + KxFromUtf8(values.back()) + u"\"}");
  }
  const std::string text = ReadHostFile(KxHostPath(log.FileName().c_str()));
  // Without this check an empty log would pass, since no secret would be found in it.
  ASSERT_NE(text.find("record: {ID:7, "), std::string::npos) << "nothing logged";
  for (const std::string& value : values) EXPECT_EQ(text.find(value), std::string::npos) << value;
  EXPECT_NE(text.find("OldPASSW_1: "), std::string::npos) << "the names stay readable";
}

// Logs name users, projects and server answers: their files are the owner's alone, and so are
// the folders the logger makes for them.
TEST_F(LoggerTest, LogFilesAndTheFoldersTheLoggerMakesAreOwnerOnly) {
  const auto mode = [](const std::string& host) {
    struct stat info {};
    EXPECT_EQ(stat(host.c_str(), &info), 0) << host;
    // Keeps the permission bits and drops the file type, so files and folders can be compared
    // alike.
    return info.st_mode & 0777;
  };
  // A configured folder: the files in it.
  WriteKxRegistryString(u"FERRANT_DEBUG", u"MAX LINES", u"100");
  Logger();
  LogDebug(u"a line");
  for (int line = 0; line < 150; ++line) LogDebug(u"more");  // on to a second file
  ASSERT_GE(LogFiles().size(), 2u);
  for (const std::string& file : LogFiles()) EXPECT_EQ(mode(file), 0600u) << file;

  // The default folder, made by the logger with the folders above it that were missing.
  SetEnvironmentVariableW(u"QUILLON_LOG_PATH", nullptr);
  WCHAR expanded[1024] = {};
  ASSERT_GT(ExpandEnvironmentStringsW(u"%LOCALAPPDATA%", expanded, 1024), 0u);
  const std::string appData = KxHostPath(expanded);
  // The folder must not exist yet, or its mode would say nothing about how the logger creates it.
  ASSERT_FALSE(std::filesystem::exists(appData + "/Ferrant"));
  TKxLoger& log = Logger();
  ASSERT_TRUE(log.Enabled());
  LogDebug(u"in the default folder");
  // Both levels are checked, because the logger has to make the parent as well as the log folder.
  EXPECT_EQ(mode(appData + "/Ferrant"), 0700u);
  EXPECT_EQ(mode(appData + "/Ferrant/Log"), 0700u);
  EXPECT_EQ(mode(KxHostPath(log.FileName().c_str())), 0600u);
}

TEST_F(LoggerTest, MarkupOfTheOperations) {
  TKxLoger& log = Logger();
  LogStarted(u"Login");
  LogEnded(u"Login");
  LogAlert(u"careful");
  LogException(u"failed", std::runtime_error("boom"));
  LogRawSection(u"Total Calls: 3");
  const std::vector<std::string> lines = Lines(ReadHostFile(KxHostPath(log.FileName().c_str())));
  // Two lines open the file; then come three each for the start, end and alert, four for the
  // exception and three for the raw section, 18 in all. The indexes below follow from these sizes:
  // the alert begins at 2 + 3 + 3 = 8.
  ASSERT_EQ(lines.size(), 2u + 3 + 3 + 3 + 4 + 3);
  EXPECT_EQ(lines[2], "<B>");
  EXPECT_NE(lines[3].find("> Login Started:<br>"), std::string::npos);
  EXPECT_EQ(lines[7], "</B><br><br><br>");
  EXPECT_EQ(lines[8], "<B><FONT COLOR=\"Red\">");
  EXPECT_EQ(lines[10], "</B><br><br><br><br><FONT COLOR=\"BLACK\">");
  // The exception's own text takes a line after the caller's message, hence the fourth line.
  EXPECT_NE(lines[13].find("> boom<br>"), std::string::npos);
  // Compared in full, because a raw section has neither time stamp nor thread tag.
  EXPECT_EQ(lines[16], "Total Calls: 3<br>");
  EXPECT_EQ(lines[17], "</B><br><br>");
}

TEST_F(LoggerTest, AFailingWriteNeverFailsTheCaller) {
  // A logger of its own, set up by hand, so the shared log and its folder play no part.
  TKxLoger log;
  log.SetMask(u"ALL");
  log.SetLogPath(u"\\\\server\\share\\");
  EXPECT_NO_THROW(log.LogDebug(u"nowhere to go"));
  // The name stays empty when no file could be opened.
  EXPECT_EQ(log.FileName(), u"");
}

// The leading T goes only together with a thread suffix (Thr, Thrd or Thread), so Tokenizer is
// left whole. A name that is nothing but the suffix is kept too, which avoids an empty tag.
TEST(ThreadLogTag, NamesWithoutSuffixAndLeadingT) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"TPingThr", u"Ping"},         {u"TGeneralHttpThread", u"GeneralHttp"}, {u"TInvokerThrd", u"Invoker"},
      {u"Thread", u"Thread"},         {u"Thr", u"Thr"},                         {u"Tokenizer", u"Tokenizer"},
      {u"TStatisticsThread", u"Statistics"},
  };
  for (const auto& [className, expected] : cases) EXPECT_EQ(ThreadTagBaseName(className), expected) << KxToUtf8(className);
}

}  // namespace
