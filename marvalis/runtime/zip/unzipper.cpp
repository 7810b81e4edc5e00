#include "runtime/zip/unzipper.h"

#include <unzip.h>

#include <cerrno>
#include <exception>
#include <type_traits>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/dos_time.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/zip/entry_names.h"
#include "runtime/zip/zip_errors.h"

static_assert(std::is_same_v<unzFile, void*>, "the archive handle is handed over as void*");
static_assert(std::is_same_v<uLong, unsigned long>, "DOS times are kept as minizip gives them");

namespace {

constexpr uInt kNameBufferSize = 260;

class CArchive {
 public:
  explicit CArchive(unzFile archive) : archive_(archive) {}
  ~CArchive() { Close(); }
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  unzFile Get() const { return archive_; }
  void Close() {
    if (archive_) unzClose(archive_);
    archive_ = nullptr;
  }

 private:
  unzFile archive_;
};

class CHandle {
 public:
  explicit CHandle(HANDLE handle) : handle_(handle) {}
  ~CHandle() { Close(); }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The entry being read; closed however its reading ends. Close reports what the library found
// at the end of the data (a CRC that does not match shows only here).
class CCurrentEntry {
 public:
  explicit CCurrentEntry(unzFile archive) : archive_(archive) {}
  ~CCurrentEntry() {
    if (archive_) unzCloseCurrentFile(archive_);
  }
  CCurrentEntry(const CCurrentEntry&) = delete;
  CCurrentEntry& operator=(const CCurrentEntry&) = delete;
  int Close() {
    const int result = unzCloseCurrentFile(archive_);
    archive_ = nullptr;
    return result;
  }

 private:
  unzFile archive_;
};

// The current entry's information and its name's bytes. A name of 260 bytes or more is read
// again whole; the format's 16-bit length bounds it.
int ReadEntryInfo(unzFile archive, unz_file_info* info, std::string* name) {
  char buffer[kNameBufferSize];
  int result = unzGetCurrentFileInfo(archive, info, buffer, kNameBufferSize, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) return result;
  if (info->size_filename < kNameBufferSize) {
    name->assign(buffer, info->size_filename);
    return UNZ_OK;
  }
  std::vector<char> longer(info->size_filename + 1);
  result = unzGetCurrentFileInfo(archive, info, longer.data(), static_cast<uLong>(longer.size()), nullptr, 0, nullptr,
                                 0);
  if (result == UNZ_OK) name->assign(longer.data(), info->size_filename);
  return result;
}

std::u16string WithBackslashes(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  return name;
}

// The first pass: every name the directory holds, before anything is written. A directory that
// cannot be read to its end is left to the second pass, which fails at the same place.
void RefuseUnsafeNames(unzFile archive) {
  for (int position = unzGoToFirstFile(archive); position == UNZ_OK; position = unzGoToNextFile(archive)) {
    unz_file_info info{};
    std::string bytes;
    if (ReadEntryInfo(archive, &info, &bytes) != UNZ_OK) return;
    const std::u16string name = KxFromUtf8(bytes);
    if (!IsSafeEntryName(WithBackslashes(name))) throw CZipPathError(name);
  }
}

// An archive without entries is its end record alone (22 bytes, every number 0) and perhaps a
// comment. minizip never looks for that record at the very start of a file, so it cannot open
// such an archive; it is read here instead.
bool IsArchiveWithoutEntries(const std::u16string& path) {
  CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return false;
  unsigned char record[22] = {};
  DWORD read = 0;
  LARGE_INTEGER size{};
  if (!ReadFile(file.Get(), record, sizeof record, &read, nullptr) || read != sizeof record ||
      !GetFileSizeEx(file.Get(), &size))
    return false;
  static const unsigned char kSignature[] = {'P', 'K', 5, 6};
  for (size_t i = 0; i < sizeof kSignature; ++i)
    if (record[i] != kSignature[i]) return false;
  for (size_t i = 4; i < 20; ++i)
    if (record[i] != 0) return false;
  const LONGLONG comment = record[20] | (record[21] << 8);
  return size.QuadPart == static_cast<LONGLONG>(sizeof record) + comment;
}

FILETIME FileTimeOfDos(unsigned long dos_time) {
  FILETIME time{};
  if (!DosDateTimeToFileTime(static_cast<WORD>(dos_time >> 16), static_cast<WORD>(dos_time & 0xFFFF), &time))
    throw DWORD{GetLastError()};
  return time;
}

// Missing folders up to the last "\" of path; one that exists already (or a file in its place,
// which the write then finds) is no failure.
void CreateParentFolders(const std::u16string& path) {
  const size_t last = path.rfind(u'\\');
  if (last == std::u16string::npos || last == 0) return;
  const CBstr parent(path.substr(0, last).c_str());
  if (!CreateFolderPath(parent) && GetLastError() != ERROR_ALREADY_EXISTS) throw DWORD{GetLastError()};
}

// Children before their parents (the map's order, backwards), so that setting a folder's times
// is not undone by a change inside it.
void SetFolderTimes(const std::map<std::u16string, unsigned long>& folders) {
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    CHandle handle(CreateFileW(folder->first.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) throw DWORD{GetLastError()};
    const FILETIME time = FileTimeOfDos(folder->second);
    if (!SetFileTime(handle.Get(), &time, nullptr, &time)) throw DWORD{GetLastError()};
  }
}

}  // namespace

CUnzipper::CUnzipper(std::u16string target_folder)
    : target_folder_(std::move(target_folder)), buffer_(kBufferSize, 0) {}

CUnzipper::~CUnzipper() = default;

void CUnzipper::Extract(const std::u16string& archive_path) {
  CArchive archive(unzOpen(KxHostPath(archive_path.c_str()).c_str()));
  if (!archive.Get() && IsArchiveWithoutEntries(archive_path)) return;
  std::u16string target = target_folder_;
  while (!target.empty() && target.back() == u'\\') target.pop_back();

  RefuseUnsafeNames(archive.Get());
  FolderTimes folders;
  int position = unzGoToFirstFile(archive.Get());
  std::exception_ptr failure;
  try {
    for (; position == UNZ_OK; position = unzGoToNextFile(archive.Get())) ExtractEntry(archive.Get(), target, folders);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    SetFolderTimes(folders);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  archive.Close();
  if (failure) std::rethrow_exception(failure);
  if (position != UNZ_END_OF_LIST_OF_FILE) throw int{position};
}

void CUnzipper::ExtractEntry(void* archive, const std::u16string& target, FolderTimes& folders) {
  unz_file_info info{};
  std::string bytes;
  const int read = ReadEntryInfo(archive, &info, &bytes);
  if (read != UNZ_OK) throw int{UnzipErrorToErrno(read)};
  const std::u16string entry_name = KxFromUtf8(bytes);
  const std::u16string name = WithBackslashes(entry_name);
  if (!IsSafeEntryName(name)) throw CZipPathError(entry_name);
  CheckNoLinkBelow(target, name, entry_name);

  const std::u16string destination = target + u'\\' + name;
  const bool is_folder = destination.back() == u'\\';
  if (is_folder) {
    std::u16string folder = destination;
    while (folder.size() > 1 && folder[folder.size() - 2] == u'\\') folder.pop_back();
    folders[folder] = info.dosDate;
  }
  CreateParentFolders(destination);
  if (!is_folder) ExtractFile(archive, destination, info.dosDate, entry_name);
}

void CUnzipper::ExtractFile(void* archive, const std::u16string& destination, unsigned long dos_time,
                            const std::u16string& entry_name) {
  // The file is made anew rather than truncated: an exclusive creation never writes through a
  // symbolic link (the host refuses it on a link, dangling or not), so a link put in the file's
  // place after the names were checked fails the entry instead of leading the data elsewhere.
  const DWORD attributes = GetFileAttributesW(destination.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(destination.c_str());  // what stays in the way fails the creation
  }
  CHandle file(CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD now = GetFileAttributesW(destination.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_REPARSE_POINT)) throw CZipPathError(entry_name);
    throw int{ErrnoFromWindowsError(error)};
  }

  const int opened = unzOpenCurrentFile(archive);
  if (opened != UNZ_OK) throw int{UnzipErrorToErrno(opened)};
  CCurrentEntry entry(archive);
  for (;;) {
    errno = 0;
    const int count = unzReadCurrentFile(archive, buffer_.data(), kBufferSize);
    if (count < 0) throw int{UnzipErrorToErrno(count)};
    if (count == 0) break;
    DWORD written = 0;
    if (!WriteFile(file.Get(), buffer_.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written != static_cast<DWORD>(count))
      throw int{ErrnoFromWindowsError(GetLastError())};
  }
  const FILETIME time = FileTimeOfDos(dos_time);
  if (!SetFileTime(file.Get(), &time, nullptr, &time)) throw DWORD{GetLastError()};
  file.Close();
  const int closed = entry.Close();
  if (closed != UNZ_OK) throw int{UnzipErrorToErrno(closed)};
}
