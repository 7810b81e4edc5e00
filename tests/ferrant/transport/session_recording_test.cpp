/*
 * Checks TAnswerRecorder against real files: in record mode it writes requests and answers under a
 * prefix, in replay mode it reads answers back. The tests build an initialisation record and pass
 * it to ReadUnitTestMode first, because that call sets both the mode and the prefix that later
 * calls use. Windows paths are turned into host paths so that POSIX calls can inspect modes, links
 * and contents.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kx/files.h"
#include "support/kx_record.h"
#include "support/ole_error.h"
#include "transport/session_recording.h"

namespace {

// A null argument leaves its item out, which is not the same as an empty text: an empty UnitTest
// is still present and selects replay.
std::u16string InitRecord(const char16_t* unitTest, const char16_t* filePath) {
  TKxRecord record;
  record.Add(u"SERVER", u"http://srv");
  if (unitTest) record.Add(u"UnitTest", unitTest);
  if (filePath) record.Add(u"FilePath", filePath);
  return record.GetText();
}

std::string HostFile(std::u16string_view windowsPath) { return KxHostPath(std::u16string(windowsPath).c_str()); }

// Reads the bytes unconverted. A file that cannot be opened gives an empty string, so existence
// has to be checked separately.
std::string Contents(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Recording : public testing::Test {
 protected:
  void SetUp() override {
    // CreateDirectoryW fails on an existing folder, so each test must start without C:\rec; this
    // fixture does not remove it.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\rec", nullptr));
    chmod(HostFile(u"C:\\rec").c_str(), 0700);
  }
};

TEST_F(Recording, ModeFromTheInitialisationRecord) {
  struct Case {
    const char16_t* unitTest;
    TRecordingMode mode;
  } cases[] = {
      {nullptr, TRecordingMode::None},
      {u"1", TRecordingMode::Record},
      {u"0", TRecordingMode::Replay},
      {u"2", TRecordingMode::Replay},
      {u"", TRecordingMode::Replay},
  };
  // Of the values tried only "1" records; the others, even the empty one, replay. Without the item
  // the given FilePath is ignored and the prefix stays empty.
  for (const Case& c : cases) {
    TAnswerRecorder recorder;
    recorder.ReadUnitTestMode(InitRecord(c.unitTest, u"C:\\rec\\run_"));
    EXPECT_EQ(recorder.Mode(), c.mode);
    EXPECT_EQ(recorder.Prefix(), c.unitTest ? u"C:\\rec\\run_" : u"");
  }
}

TEST_F(Recording, FileNamesFollowThePrefixFunctionAndPostCounter) {
  TAnswerRecorder recorder;
  recorder.ReadUnitTestMode(InitRecord(u"1", u"C:\\rec\\F"));
  // Prefix and name are joined without a separator, so F becomes the start of the file name. Only
  // the answer's name contains the function.
  EXPECT_EQ(recorder.RequestFileName(3), u"C:\\rec\\FRequest3");
  EXPECT_EQ(recorder.ResponseFileName(u"GetBugValue", 3), u"C:\\rec\\FGetBugValueResponse3");
}

TEST_F(Recording, RecordedFilesAreForTheirOwnerOnly) {
  TAnswerRecorder recorder;
  recorder.ReadUnitTestMode(InitRecord(u"1", u"C:\\rec\\F"));
  recorder.RecordRequest(3, u"request \u00e9");
  EXPECT_EQ(recorder.RecordOrReplayAnswer(u"X", 3, u"answer"), u"answer");
  for (const std::u16string& name : {recorder.RequestFileName(3), recorder.ResponseFileName(u"X", 3)}) {
    struct stat info {};
    ASSERT_EQ(stat(HostFile(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // U+00E9 becomes the two bytes C3 A9, which shows that files are written as UTF-8.
  EXPECT_EQ(Contents(HostFile(recorder.RequestFileName(3))), "request \xC3\xA9");
  EXPECT_EQ(Contents(HostFile(recorder.ResponseFileName(u"X", 3))), "answer");
}

TEST_F(Recording, AnExistingFileIsReplacedAndItsModeNarrowed) {
  const std::string host = HostFile(u"C:\\rec\\FRequest1");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // recorder runs. It is longer than "new", so a file that was not truncated would show leftover
  // bytes.
  std::ofstream(host) << "old and longer text";
  chmod(host.c_str(), 0666);
  TAnswerRecorder recorder;
  recorder.ReadUnitTestMode(InitRecord(u"1", u"C:\\rec\\F"));
  recorder.RecordRequest(1, u"new");
  struct stat info {};
  ASSERT_EQ(stat(host.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Contents(host), "new");
}

TEST_F(Recording, NothingIsRecordedOutsideAFolderOfTheUser) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\foreign", nullptr));
  // Giving a folder to another user needs privileges. Where chown fails, the last row uses a path
  // on drive Z: instead.
  const bool canGiveAway = chown(HostFile(u"C:\\foreign").c_str(), 54321, 54321) == 0;
  const std::string target = HostFile(u"C:\\rec\\linked-target");
  // The link points to a file that does not exist. A recorder that followed it would create the
  // target, which is why that row checks the target and not the link.
  ASSERT_EQ(symlink(target.c_str(), HostFile(u"C:\\rec\\LRequest1").c_str()), 0);
  struct Case {
    const char* name;
    const char16_t* prefix;
    const char16_t* file;
  } cases[] = {
      {"missing folder", u"C:\\missing\\F", u"C:\\missing\\FRequest1"},
      {"no folder at all", u"F", u"FRequest1"},
      {"a file as folder", u"C:\\rec\\FRequest9\\F", u"C:\\rec\\FRequest9\\FRequest1"},
      {"a link as file", u"C:\\rec\\L", u"C:\\rec\\linked-target"},
      {"another user's folder", canGiveAway ? u"C:\\foreign\\F" : u"Z:\\F", canGiveAway ? u"C:\\foreign\\FRequest1" : u"Z:\\FRequest1"},
  };
  // Must exist before the loop: the third row uses this plain file where its prefix needs a
  // folder.
  std::ofstream(HostFile(u"C:\\rec\\FRequest9")) << "a file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnswerRecorder recorder;
    recorder.ReadUnitTestMode(InitRecord(u"1", c.prefix));
    recorder.RecordRequest(1, u"text");
    // A refused recording stays silent: the caller still gets its answer and no exception.
    EXPECT_EQ(recorder.RecordOrReplayAnswer(u"X", 1, u"answer"), u"answer");
    EXPECT_NE(access(HostFile(c.file).c_str(), F_OK), 0);
  }
}

TEST_F(Recording, ReplayAppendsTheRecordedAnswer) {
  TAnswerRecorder recording;
  recording.ReadUnitTestMode(InitRecord(u"1", u"C:\\rec\\F"));
  recording.RecordOrReplayAnswer(u"Login", 2, u"recorded \u00e9");
  TAnswerRecorder replay;
  replay.ReadUnitTestMode(InitRecord(u"0", u"C:\\rec\\F"));
  EXPECT_EQ(replay.RecordOrReplayAnswer(u"Login", 2, u""), u"recorded \u00e9");
  // The recorded text is added after the answer passed in, not put in its place.
  EXPECT_EQ(replay.RecordOrReplayAnswer(u"Login", 2, u"live:"), u"live:recorded \u00e9");
  // A missing file leaves the answer as it came.
  EXPECT_EQ(replay.RecordOrReplayAnswer(u"Logout", 2, u"live"), u"live");
  // Replay writes nothing.
  replay.RecordRequest(5, u"x");
  EXPECT_NE(access(HostFile(u"C:\\rec\\FRequest5").c_str(), F_OK), 0);
}

TEST_F(Recording, AnUnreadableRecordIsAnOleError) {
  TAnswerRecorder recorder;
  // The quote is never closed, so the record cannot be parsed.
  EXPECT_THROW(recorder.ReadUnitTestMode(u"\"open"), EOleSysError);
}

}  // namespace
