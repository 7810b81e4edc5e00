/*
 * Takes the mode and name prefix from the initialisation record and uses them to write requests
 * and answers to files or to add a stored answer to a received one. ReadUnitTestMode or CopyFrom
 * sets this state; before that the mode is None and the later calls touch no file. Replay finds an
 * answer only under the function and post counter it was recorded with. The file helpers report
 * failed system calls as false, which the recorder logs before letting the call go on.
 */
#include "transport/session_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/format.h"
#include "support/logger.h"
#include "transport/session_init_record.h"

namespace {

// The folder part of a Windows-form path, without its last separator; empty when it names none.
std::u16string FolderOf(std::u16string_view path) {
  // Both separators count: "C:\rec\a" gives "C:\rec", "C:\a" gives "C:\", "\a" gives "\" and "a"
  // gives an empty text.
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return {};
  if (slash == 0) return std::u16string(path.substr(0, 1));
  // "C:\" stays a root folder.
  if (slash == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));
  return std::u16string(path.substr(0, slash));
}

// An empty folder answers false, so a prefix that names no folder, such as "run1", records
// nothing.
bool FolderBelongsToUser(std::u16string_view windowsFolder) {
  if (windowsFolder.empty()) return false;
  const std::string host = KxHostPath(std::u16string(windowsFolder).c_str());
  if (host.empty()) return false;
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// write may accept fewer bytes than offered, so the loop drops what went out and offers the rest:
// of 10 bytes with 4 accepted, 6 remain.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteOwnerOnlyFile(std::u16string_view windowsPath, std::string_view bytes) {
  if (!FolderBelongsToUser(FolderOf(windowsPath))) return false;
  const std::string host = KxHostPath(std::u16string(windowsPath).c_str());
  if (host.empty()) return false;
  // O_TRUNC is left out on purpose of order: an existing file keeps its content until the checks
  // on the open descriptor have passed. O_NOFOLLOW makes the call fail when the last part of the
  // path is a link.
  const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  struct stat info {};
  // The chain stops at the first failure, so type and owner are tested before the file is emptied
  // and written. fchmod is needed for an existing file, because the mode given to open applies
  // only to a newly created one.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ftruncate(fd, 0) == 0 && WriteAll(fd, bytes);
  // close stands first so that it runs after a failure too, and an error it reports makes the
  // result false.
  ok = close(fd) == 0 && ok;
  return ok;
}

bool ReadSmallFile(std::u16string_view windowsPath, uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  const std::string host = KxHostPath(std::u16string(windowsPath).c_str());
  if (host.empty()) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
  if (ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      // Counted again because the file can grow after fstat: with a limit of 100 and 90 bytes
      // held, 10 more are kept and 11 fail.
      if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
        ok = false;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  // Bytes read before a failure are dropped, so false comes with an empty output.
  if (!ok) bytes.clear();
  return ok;
}

void TAnswerRecorder::ReadUnitTestMode(std::u16string_view initRecord) {
  const TKxRecord record = ReadInitRecord(initRecord);
  // Without the item, a mode and prefix left by an earlier initialisation are cleared.
  if (record.IndexOf(u"UnitTest") < 0) {
    mode_ = TRecordingMode::None;
    prefix_.clear();
    LogDebug(u"No Unittest environment");
    return;
  }
  prefix_ = record.GetValue(u"FilePath");
  mode_ = record.GetValue(u"UnitTest") == u"1" ? TRecordingMode::Record : TRecordingMode::Replay;
  LogDebug(mode_ == TRecordingMode::Record ? u"Unittest recording" : u"Unittest executing");
}

// The prefix is joined without a separator: "C:\rec\t1_" and counter 7 give "C:\rec\t1_Request7".
std::u16string TAnswerRecorder::RequestFileName(int32_t postCounter) const {
  return prefix_ + u"Request" + KxFormat(u"%d", postCounter);
}

std::u16string TAnswerRecorder::ResponseFileName(std::u16string_view function, int32_t postCounter) const {
  return prefix_ + std::u16string(function) + u"Response" + KxFormat(u"%d", postCounter);
}

// Building the name or converting the text can throw, and an exception leaving a noexcept method
// would end the process, so it is caught and logged here.
void TAnswerRecorder::RecordRequest(int32_t postCounter, std::u16string_view request) const noexcept {
  if (mode_ != TRecordingMode::Record) return;
  try {
    if (!WriteOwnerOnlyFile(RequestFileName(postCounter), KxToUtf8(request))) LogDebug(u"Can not record unittest");
  } catch (...) {
    LogDebug(u"Can not record unittest");
  }
}

std::u16string TAnswerRecorder::RecordOrReplayAnswer(std::u16string_view function, int32_t postCounter,
                                                     std::u16string answer) const noexcept {
  try {
    if (mode_ == TRecordingMode::Record) {
      if (!WriteOwnerOnlyFile(ResponseFileName(function, postCounter), KxToUtf8(answer)))
        LogDebug(u"Can not record unittest");
    } else if (mode_ == TRecordingMode::Replay) {
      std::string bytes;
      if (ReadSmallFile(ResponseFileName(function, postCounter), kMaxReplayBytes, bytes))
        answer += KxFromUtf8(bytes);
      else
        LogDebug(u"Can not execute unittest.");
    }
  } catch (...) {
    LogDebug(mode_ == TRecordingMode::Record ? u"Can not record unittest" : u"Can not execute unittest.");
  }
  return answer;
}
