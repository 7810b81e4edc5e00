// The log writer over real files and threads, driven by the test clock: batches, outputs,
// stopping, a full queue, and the ways the log file is protected.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "kx/format.h"
#include "runtime/log/log_file.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/log/log_writer.h"
#include "support/debug_output_capture.h"
#include "support/host_file.h"
#include "support/thread_waiting.h"
#include "xml_check.h"

namespace {

namespace fs = std::filesystem;
using kx::test::DebugOutputCapture;
using kx::test::ReadHostFile;
using kx::test::ThreadCount;
using kx::test::WaitUntil;

// Runs the log writer with its real thread and real files, while the test clock decides when it
// wakes. CreateGlobalLog sets up the global queue and the writer, Record queues through that
// global, and the writer takes a batch when its period has passed. A test either moves the clock
// with RunUntilBatches or calls DestroyGlobalLog, which writes what is still queued and ends the
// thread. The host path must be fetched from the log before that call, and the file is read after
// it, when the document is complete.
class LogWriterTest : public testing::Test {
 protected:
  void SetUp() override { KxInstallTestClock(); }
  // Also runs after tests that have already destroyed the log or never created one, so
  // DestroyGlobalLog has to accept both.
  void TearDown() override { DestroyGlobalLog(); }

  // Advances the clock by writer periods until the writer has written `batches` batches.
  static bool RunUntilBatches(const CLog& log, ULONG batches) {
    // Each poll that finds too few batches moves the clock one more period, so the clock may run
    // further than strictly needed. The count is the total since the writer started, not the
    // number of new batches.
    return WaitUntil([&] {
      if (log.BatchesWritten() >= batches) return true;
      KxAdvanceTestClock(CLog::kPeriodMs);
      return false;
    });
  }

  std::vector<std::u16string> Output() const { return output_.Lines(); }

  static void Record(const char* method, const std::u16string& message, bool error = false) {
    // The object is null, so these records carry no Object attribute although the flags are all
    // set. The record is queued when this function returns.
    CLogRecord record(method, true, true, true, nullptr, g_pLogMQ);
    record.AddMsg(message.c_str());
    if (error) record.AddError(HRESULT(0x800403FD), u"Project is not connected.");
  }

  static CBstr LogFolder() {
    CBstr folder;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(GetPrivateLogFolder(folder), 0u);
    return folder;
  }

  static std::vector<std::string> LogFilesIn(const CBstr& folder) {
    std::vector<std::string> names;
    // rfind with position 0 matches only at the start, so this counts log files and passes over
    // other files in the folder.
    for (const auto& entry : fs::directory_iterator(KxHostPath(folder)))
      if (entry.path().filename().string().rfind("Zel_", 0) == 0) names.push_back(entry.path().filename().string());
    return names;
  }

  // Listens until after TearDown has stopped the writer.
  DebugOutputCapture output_;
};

std::vector<pugi::xml_node> Messages(const pugi::xml_document& document) {
  std::vector<pugi::xml_node> messages;
  for (pugi::xml_node msg : document.child("XML").children("MSG")) messages.push_back(msg);
  return messages;
}

TEST_F(LogWriterTest, ThreeBatchesMakeOneXmlFileThatParses) {
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  CLog* log = GetGlobalLog();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->OutputMode(), CLog::kXmlFile);
  // A writer still starting up could take some of the records below early and split a round over
  // two batches.
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));  // the writer is parked in its first sleep
  // These values would break the file if written as they are: markup characters, an ampersand,
  // control characters, quotes, and text that closes the message element.
  const std::u16string values[] = {u"a < b", u"R&D", std::u16string(u"bell\x07 nul\x01"), u"\"quoted\" 'single'",
                                   u"</MSG><evil>"};
  for (ULONG batch = 1; batch <= 3; ++batch) {
    for (const std::u16string& value : values) Record("IBug::Post", value);
    Record("IBug::Post", u"with error", true);
    ASSERT_TRUE(RunUntilBatches(*log, batch)) << batch;
    EXPECT_EQ(log->BatchesWritten(), batch);  // everything posted went into one batch
  }
  const std::string host = KxHostPath(log->FilePath());
  DestroyGlobalLog();

  EXPECT_EQ(LogFilesIn(LogFolder()).size(), 1u);
  const std::string bytes = ReadHostFile(host);
  ASSERT_EQ(xml_check::Problems(bytes), "");
  EXPECT_EQ(bytes.substr(0, 7), "<XML>\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "</XML>\r\n");
  EXPECT_EQ(bytes.find("</XML>"), bytes.size() - 8);  // one closing tag
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  const auto messages = Messages(document);
  // Three rounds of five values and one error record make 18 messages.
  ASSERT_EQ(messages.size(), 3 * (std::size(values) + 1));
  for (size_t i = 0; i < messages.size(); ++i) {
    // The position within the round: message 8 gives k = 2, the value with control characters, and
    // k = 5 is the error record.
    const size_t k = i % (std::size(values) + 1);
    SCOPED_TRACE(i);
    EXPECT_STREQ(messages[i].child("METHOD").text().get(), "IBug::Post");
    if (k < std::size(values)) {
      std::u16string expected = values[k];
      // XML 1.0 allows no character below 0x20 except tab, line feed and carriage return, so the
      // writer puts U+FFFD in their place. The values hold none of those three, so the simple
      // comparison is enough here.
      for (char16_t& c : expected)
        if (c < 0x20) c = 0xFFFD;
      EXPECT_EQ(messages[i].child("Text0").text().get(), KxToUtf8(expected));
      EXPECT_STREQ(messages[i].child("TYPE").text().get(), "DBG");
    } else {
      EXPECT_STREQ(messages[i].child("TYPE").text().get(), "ERR");
      EXPECT_STREQ(messages[i].child("Text0").text().get(), "with error");
      EXPECT_STREQ(messages[i].child("Text1").text().get(), "0x800403fd : Project is not connected.");
    }
  }
}

TEST_F(LogWriterTest, TwoMessagesAndAnErrorGiveText0ToText2) {
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  const std::string host = KxHostPath(GetGlobalLog()->FilePath());
  {
    CLogRecord record("IBugFactory::AddItem", true, true, true, nullptr, g_pLogMQ);
    record.AddMsg(u"one");
    record.AddMsg(u"two");
    record.AddError(HRESULT(0x800403FD), u"Project is not connected.");
  }
  // The clock never moves in this test, so it is the stop that writes the record.
  DestroyGlobalLog();
  pugi::xml_document document;
  const std::string bytes = ReadHostFile(host);
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  const auto messages = Messages(document);
  ASSERT_EQ(messages.size(), 1u);
  std::vector<std::string> names;
  for (pugi::xml_node child : messages[0].children()) names.push_back(child.name());
  // Object is missing because the record was given a null object.
  EXPECT_EQ(names, (std::vector<std::string>{"METHOD", "TYPE", "Thread", "StartTime", "Text0", "Text1", "Text2",
                                             "EndTime", "Clock"}));
  EXPECT_STREQ(messages[0].child("Text2").text().get(), "0x800403fd : Project is not connected.");
}

TEST_F(LogWriterTest, ErrorsOnlyLevelWritesOnlyErrorRecords) {
  // Level 1 keeps only records that hold an error, but keeps them whole: the message of "Loud" is
  // Text0 and its error Text1.
  ASSERT_EQ(CreateGlobalLog(1, 0), 0u);
  const std::string host = KxHostPath(GetGlobalLog()->FilePath());
  Record("Quiet", u"nothing went wrong");
  Record("Loud", u"something did", true);
  Record("Quiet", u"nothing again");
  DestroyGlobalLog();
  pugi::xml_document document;
  const std::string bytes = ReadHostFile(host);
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  const auto messages = Messages(document);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_STREQ(messages[0].child("METHOD").text().get(), "Loud");
  EXPECT_STREQ(messages[0].child("TYPE").text().get(), "ERR");
  EXPECT_STREQ(messages[0].child("Text1").text().get(), "0x800403fd : Project is not connected.");
}

TEST_F(LogWriterTest, TracingOffMakesNoQueueAndNoWriter) {
  // Counted before the call, so that a writer thread started by mistake would show as a
  // difference.
  const size_t threads = ThreadCount();
  // Level 0 is a success and returns 0, so the return value alone does not tell whether tracing is
  // on; the null queue does.
  EXPECT_EQ(CreateGlobalLog(0, 0), 0u);
  EXPECT_EQ(g_pLogMQ, nullptr);
  EXPECT_EQ(GetGlobalLog(), nullptr);
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_TRUE(LogFilesIn(LogFolder()).empty());
}

TEST_F(LogWriterTest, DebuggerOutputSendsLinesAndCreatesNoFile) {
  // The second argument chooses the output: 1 is the debugger and 0 the XML file.
  ASSERT_EQ(CreateGlobalLog(2, 1), 0u);
  CLog* log = GetGlobalLog();
  ASSERT_EQ(log->OutputMode(), CLog::kDebuggerOutput);
  EXPECT_TRUE(log->FilePath().IsEmpty());
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  Record("IReq::Post", u"hello");
  ASSERT_TRUE(RunUntilBatches(*log, 1));
  DestroyGlobalLog();
  const auto output = Output();
  const std::u16string rule = std::u16string(54, u'-') + u"\n";
  // The writer also sends lines of its own, so the record is found by its heading line and the
  // others are checked relative to it.
  auto at = std::find(output.begin(), output.end(), u"DBG : IReq::Post\n");
  ASSERT_NE(at, output.end());
  ASSERT_NE(at, output.begin());
  EXPECT_EQ(*(at - 1), rule);
  // The checks below read up to at + 5, so six lines must be there from the heading on.
  ASSERT_GE(output.end() - at, 6);
  EXPECT_EQ((at + 1)->rfind(u"Thread ", 0), 0u);
  EXPECT_EQ((at + 2)->rfind(u"\tStart : ", 0), 0u);
  EXPECT_EQ(*(at + 3), u"hello\n");
  EXPECT_EQ((at + 4)->rfind(u"\tEnd : ", 0), 0u);
  EXPECT_EQ((at + 5)->rfind(u"CPU Clock : ", 0), 0u);
  EXPECT_TRUE(LogFilesIn(LogFolder()).empty());
}

TEST_F(LogWriterTest, StoppingWritesWhatIsQueuedAndEndsTheThread) {
  const size_t threads = ThreadCount();
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  CLog* log = GetGlobalLog();
  const std::string host = KxHostPath(log->FilePath());
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  // With the writer asleep the records pile up in the queue, so the stop has a real backlog to
  // write.
  for (int i = 0; i < 100; ++i) Record("Burst", KxFormat(u"%d", i));
  EXPECT_EQ(log->BatchesWritten(), 0u);  // the clock stands still: nothing written yet
  DestroyGlobalLog();  // no clock advance: the stop itself drains the queue
  // The writer's routine has returned; its host thread ends right after.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }, std::chrono::seconds(5)));
  pugi::xml_document document;
  const std::string bytes = ReadHostFile(host);
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  const auto messages = Messages(document);
  ASSERT_EQ(messages.size(), 100u);
  // A missing Text0 reads as -1, which matches no index. The usual default of 0 would pass for the
  // first message.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(messages[i].child("Text0").text().as_int(-1), i);
  const auto output = Output();
  EXPECT_NE(std::find(output.begin(), output.end(), u"CLog::Cleanup - WARN! threadLogProc completed.\r\n"),
            output.end());
}

TEST_F(LogWriterTest, FullQueueIsReportedInTheLog) {
  // A queue of its own with room for three, so that a few records fill it. It is declared before
  // the log, so it is destroyed after the writer that reads from it.
  CLogMQ queue(CLogMQ::kEverything, 3);
  auto log = std::make_unique<CLog>(CLog::kXmlFile, &queue);
  const std::string host = KxHostPath(log->FilePath());
  // The writer must be asleep while the five records are added, or it could make room and fewer
  // would be dropped.
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  for (int i = 0; i < 5; ++i) {
    CLogRecord record("Flood", false, false, false, nullptr, &queue);
    record.AddMsg(KxFormat(u"%d", i).c_str());
  }
  EXPECT_EQ(queue.DroppedCount(), 2u);
  ASSERT_TRUE(RunUntilBatches(*log, 2));  // the notice, then the three records kept
  EXPECT_TRUE(log->Cleanup());
  pugi::xml_document document;
  const std::string bytes = ReadHostFile(host);
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  const auto messages = Messages(document);
  // The notice about the 5 - 3 = 2 lost records comes first, then the three that were kept.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_STREQ(messages[0].child("TYPE").text().get(), "ERR");
  EXPECT_STREQ(messages[0].child("Text0").text().get(), "2 log records were dropped: the log queue was full");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(messages[i + 1].child("Text0").text().as_int(-1), i);
}

TEST_F(LogWriterTest, CleanupTwiceDoesNothingTheSecondTime) {
  CLogMQ queue(CLogMQ::kEverything);
  CLog log(CLog::kDebuggerOutput, &queue);
  EXPECT_TRUE(log.Cleanup());
  EXPECT_TRUE(log.Stopped());
  // Stopping sends a line to the debugger output, so an unchanged line count shows that the second
  // call did not stop the writer again.
  const size_t lines = Output().size();
  EXPECT_TRUE(log.Cleanup());
  EXPECT_EQ(Output().size(), lines);
}

TEST_F(LogWriterTest, ExistingNamesAndLinksAreSkipped) {
  const CBstr folder = LogFolder();
  const std::string hostFolder = KxHostPath(folder);
  const DWORD tick = GetTickCount();  // the test clock stands still
  // File names are made from the tick count, printed as a signed number, so the test can occupy
  // the first two candidates: a file at tick and a link at tick + 1. The log must then take tick +
  // 2.
  const std::string taken = hostFolder + "/Zel_" + std::to_string(static_cast<LONG>(tick)) + ".xml";
  const std::string linked = hostFolder + "/Zel_" + std::to_string(static_cast<LONG>(tick + 1)) + ".xml";
  const std::string victim = hostFolder + "/victim.txt";
  std::ofstream(taken) << "someone else's file";
  std::ofstream(victim) << "not a log";
  // The link leads to an existing file, so opening it by name would write log text into that file.
  fs::create_symlink(victim, linked);

  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  const CBstr path = GetGlobalLog()->FilePath();
  EXPECT_EQ(std::u16string(path.GetString()),
            KxFormat(u"%s\\Zel_%ld.xml", folder.GetString(), static_cast<LONG>(tick + 2)));
  Record("Method", u"text");
  DestroyGlobalLog();
  EXPECT_EQ(ReadHostFile(taken), "someone else's file");
  EXPECT_EQ(ReadHostFile(victim), "not a log");
  EXPECT_NE(ReadHostFile(KxHostPath(path)).find("<Text0>text</Text0>"), std::string::npos);
}

TEST_F(LogWriterTest, FileSwappedForALinkIsNotFollowed) {
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  const std::string host = KxHostPath(GetGlobalLog()->FilePath());
  const std::string moved = host + ".moved";
  const std::string victim = host + ".victim";
  std::ofstream(victim) << "not a log";
  // A rename does not affect a file that is already open. The record must therefore end up in the
  // moved file, which shows that the writer keeps its open file and does not open the path again.
  fs::rename(host, moved);
  fs::create_symlink(victim, host);
  Record("Method", u"after the swap");
  DestroyGlobalLog();
  EXPECT_EQ(ReadHostFile(victim), "not a log");
  EXPECT_NE(ReadHostFile(moved).find("after the swap"), std::string::npos);
}

TEST_F(LogWriterTest, SharedTemporaryFolderGetsAPrivateSubfolder) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Shared", nullptr));
  const std::string shared = KxHostPath(u"C:\\Shared");
  // The mode is set explicitly so that it does not depend on the umask of the test run.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  // Both variables are set, so the temporary folder is this one whichever of them is read.
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\Shared"));
  ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", u"C:\\Shared"));
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  // The subfolder carries the effective user id, so each user gets a separate one: id 1000 gives
  // ZelLog-1000.
  const std::u16string expected_folder = KxFormat(u"C:\\Shared\\ZelLog-%lu\\", static_cast<DWORD>(geteuid()));
  EXPECT_EQ(std::u16string(GetGlobalLog()->FilePath().GetString()).rfind(expected_folder, 0), 0u);
  struct stat info {};
  // lstat does not follow links, so the mode checked is that of the entry itself.
  ASSERT_EQ(lstat(KxHostPath(expected_folder.c_str()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The user's own temporary folder that others may read holds no log either: the log goes to a
// subfolder closed to others, in a file only its owner may read.
TEST_F(LogWriterTest, TheLogFileAndItsFolderAreOwnerOnly) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Readable", nullptr));
  const std::string readable = KxHostPath(u"C:\\Readable");
  // Others may read and list this folder but not write to it, and that alone must be enough to
  // move the log to a subfolder.
  ASSERT_EQ(chmod(readable.c_str(), 0755), 0);
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\Readable"));
  ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", u"C:\\Readable"));
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  const std::u16string path(GetGlobalLog()->FilePath().GetString());
  EXPECT_EQ(path.rfind(KxFormat(u"C:\\Readable\\ZelLog-%lu\\", static_cast<DWORD>(geteuid())), 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(KxHostPath(path.c_str()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(fs::path(KxHostPath(path.c_str())).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LogWriterTest, WriterThatCannotStartLeavesTracingOff) {
  // Each case puts something unsuitable where the private subfolder belongs, before the log is
  // created.
  struct Case {
    const char* name;
    void (*prepare)(const std::string& shared_host, const std::string& subfolder_host);
  } cases[] = {
      {"subfolder is a link",
       [](const std::string& shared, const std::string& sub) {
         fs::create_directory(shared + "/elsewhere");
         fs::create_directory_symlink(shared + "/elsewhere", sub);
       }},
      {"subfolder open to others",
       [](const std::string&, const std::string& sub) {
         fs::create_directory(sub);
         chmod(sub.c_str(), 0755);
       }},
      {"subfolder is a file", [](const std::string&, const std::string& sub) { std::ofstream(sub) << "x"; }},
  };
  const size_t threads = ThreadCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case makes a separate folder for each, C:\Shared0 and so on, so nothing
    // left by one case affects the next.
    const std::u16string name = u"C:\\Shared" + KxFromUtf8(std::to_string(&c - cases));
    ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
    const std::string shared = KxHostPath(name.c_str());
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    c.prepare(shared, shared + "/ZelLog-" + std::to_string(geteuid()));
    ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", name.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", name.c_str()));
    // The failure is returned to the caller, and the null queue and log below show that no other
    // folder is used in its place.
    EXPECT_EQ(CreateGlobalLog(2, 0), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(g_pLogMQ, nullptr);
    EXPECT_EQ(GetGlobalLog(), nullptr);
    {
      // Code that logs needs no check of its own after such a failure: with a null queue the
      // record accepts calls and stays empty.
      CLogRecord record("Method", true, true, true, nullptr, g_pLogMQ);
      record.AddMsg(u"goes nowhere");
      EXPECT_EQ(record.Record().GetNumberOfAttributes(), 0);
    }
    // The failed start must leave no thread behind, so the count is the same as before the first
    // case.
    EXPECT_EQ(ThreadCount(), threads);
  }
}

}  // namespace
