#include "runtime/log/log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/handle.h"
#include "kx/owner_only.h"

namespace {

// The folder checks need the owner and the mode bits, which the Windows-form file functions do
// not report; they look at the host folder behind the Windows path.
enum class FolderState { kPrivate, kShared, kMissing, kUnusable };

FolderState Inspect(const std::string& host) {
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) return errno == ENOENT ? FolderState::kMissing : FolderState::kUnusable;
  if (!S_ISDIR(info.st_mode)) return FolderState::kUnusable;  // a link or a file
  // A log tells what the user did (user, project, server answers): only a folder closed to
  // everyone else holds it directly.
  return KxIsOwnPrivate(info, KxOwnKind::kFolder, S_IRWXG | S_IRWXO) ? FolderState::kPrivate : FolderState::kShared;
}

bool WriteAll(HANDLE file, const char* bytes, size_t size, DWORD* error) {
  DWORD written = 0;
  if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) || written != size) {
    *error = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

}  // namespace

DWORD GetPrivateLogFolder(CBstr& folder) {
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length > MAX_PATH) return length ? static_cast<DWORD>(ERROR_BUFFER_OVERFLOW) : GetLastError();
  CBstr candidate(temp);
  if (candidate.IsEmpty() || candidate[candidate.GetLength() - 1] != u'\\') candidate += u'\\';
  const std::string host = KxHostPath(candidate);
  if (host.empty()) return ERROR_PATH_NOT_FOUND;
  switch (Inspect(host)) {
    case FolderState::kPrivate: folder = candidate; return 0;
    case FolderState::kShared: break;
    default: return ERROR_ACCESS_DENIED;
  }
  // A temporary folder others may read or write (the host's /tmp, say): use a subfolder of our own, made with
  // no access for others, and only when it really is ours (not a link someone planted).
  const CBstr subfolder = candidate + CBstr(KxFormat(u"ZelLog-%lu\\", static_cast<DWORD>(geteuid())).c_str());
  const std::string hostSub = KxHostPath(subfolder);
  if (hostSub.empty()) return ERROR_PATH_NOT_FOUND;
  if (mkdir(hostSub.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_ACCESS_DENIED;
  if (!KxIsOwnPrivateHost(hostSub, KxOwnKind::kFolder, S_IRWXG | S_IRWXO)) return ERROR_ACCESS_DENIED;
  folder = subfolder;
  return 0;
}

std::unique_ptr<CLogFile> CLogFile::Create(DWORD* error) {
  CBstr folder;
  *error = GetPrivateLogFolder(folder);
  if (*error) return nullptr;
  return CreateIn(folder, error);
}

std::unique_ptr<CLogFile> CLogFile::CreateIn(const CBstr& folder, DWORD* error) {
  *error = 0;
  const DWORD start = GetTickCount();
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    // The folder keeps its trailing backslash, so the name holds two in a row, as designed.
    const CBstr path(KxFormat(u"%s\\Zel_%ld.xml", folder.GetString(), static_cast<LONG>(start + attempt)).c_str());
    // CREATE_NEW: never an existing file, and a link in its place counts as existing.
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      *error = code ? code : static_cast<DWORD>(ERROR_CANTOPEN);
      return nullptr;
    }
    // The new file is closed to others before its first byte is written.
    const std::string host = KxHostPath(path);
    if (host.empty() || chmod(host.c_str(), S_IRUSR | S_IWUSR) != 0) {
      *error = ERROR_ACCESS_DENIED;
      CloseHandle(file);
      DeleteFileW(path);
      return nullptr;
    }
    if (!WriteAll(file, kEmptyDocument, sizeof kEmptyDocument - 1, error)) {
      CloseHandle(file);
      DeleteFileW(path);
      return nullptr;
    }
    return std::unique_ptr<CLogFile>(new CLogFile(file, path));
  }
  *error = ERROR_FILE_EXISTS;
  return nullptr;
}

CLogFile::~CLogFile() { CloseHandle(file_); }

DWORD CLogFile::Append(const std::string& bytes) {
  LARGE_INTEGER back{};
  back.QuadPart = -static_cast<LONGLONG>(sizeof kClosingTag - 1);
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(file_, back, &at, FILE_END)) return GetLastError();
  DWORD error = 0;
  std::string text = bytes;
  text += kClosingTag;
  if (WriteAll(file_, text.data(), text.size(), &error)) return 0;
  // A batch that did not fit is taken back whole, so the document stays closed.
  DWORD ignored = 0;
  if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) &&
      WriteAll(file_, kClosingTag, sizeof kClosingTag - 1, &ignored))
    SetEndOfFile(file_);
  return error;
}
