#include "runtime/zip/zipper.h"

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <type_traits>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/dos_time.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/zip/path_mapping.h"
#include "runtime/zip/zip_errors.h"

static_assert(std::is_same_v<zipFile, void*>, "the archive handle is handed over as void*");

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// The DOS date (high half) and time (low half) of seconds since 1970 UTC, converted as UTC.
uLong DosDateTimeOf(int64_t seconds) {
  FILETIME file_time{0xFFFFFFFFu, 0xFFFFFFFFu};  // no time: the conversion refuses it
  if (seconds >= -kSecondsFrom1601To1970 && seconds <= INT64_MAX / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970) {
    const uint64_t value = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond;
    file_time = FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  }
  WORD date = 0, time = 0;
  if (!FileTimeToDosDateTime(&file_time, &date, &time)) throw DWORD{GetLastError()};
  return (static_cast<uLong>(date) << 16) | time;
}

std::u16string WithoutTrailingBackslash(std::u16string text) {
  if (!text.empty() && text.back() == u'\\') text.pop_back();
  return text;
}

class CLocalFile {
 public:
  explicit CLocalFile(HANDLE handle) : handle_(handle) {}
  ~CLocalFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  CLocalFile(const CLocalFile&) = delete;
  CLocalFile& operator=(const CLocalFile&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Closes an entry that a failure left open, so that the archive stays readable up to it.
class COpenEntry {
 public:
  explicit COpenEntry(zipFile archive) : archive_(archive) {}
  ~COpenEntry() {
    if (archive_) zipCloseFileInZip(archive_);
  }
  COpenEntry(const COpenEntry&) = delete;
  COpenEntry& operator=(const COpenEntry&) = delete;
  int Close() {
    const int result = zipCloseFileInZip(archive_);
    archive_ = nullptr;
    return result;
  }

 private:
  zipFile archive_;
};

}  // namespace

CZipper::CZipper(std::u16string base_folder, const PathMappingList* mappings, void** archive)
    : base_folder_(WithoutTrailingBackslash(std::move(base_folder))),
      mappings_(mappings),
      archive_(archive),
      buffer_(kBufferSize, 0) {}

void CZipper::OpenFolder(const NAuxiliary::CFileInfo& record) {
  if (record.name == u".\\") return;
  folders_.push_back(WithoutTrailingBackslash(record.name));
}

void CZipper::CloseFolder() {
  if (!folders_.empty()) folders_.pop_back();
}

std::u16string CZipper::FolderPrefix() const {
  std::u16string prefix;
  for (const std::u16string& folder : folders_) {
    prefix += folder;
    prefix += u'\\';
  }
  return prefix;
}

void CZipper::AddItem(const NAuxiliary::CFileInfo& record) {
  zip_fileinfo info{};
  info.dosDate = DosDateTimeOf(record.time);

  const std::u16string prefix = FolderPrefix();
  std::u16string name = prefix + (record.IsFolder() ? record.name + u'\\' : ApplyPathMapping(record, *mappings_));
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  const std::string entry_name = KxToUtf8(name);

  // The local file is opened before the entry is begun: one that cannot be read fails the walk
  // instead of leaving an empty entry that would replace the stored copy.
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!record.IsFolder()) {
    const std::u16string path = base_folder_ + u'\\' + prefix + record.name;
    handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw int{ErrnoFromWindowsError(GetLastError())};
  }
  CLocalFile file(handle);

  const int opened = zipOpenNewFileInZip64(*archive_, entry_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
  if (opened != ZIP_OK) throw int{ZipErrorToErrno(opened)};
  COpenEntry entry(*archive_);
  if (!record.IsFolder()) CopyFileData(file.Get());
  const int closed = entry.Close();
  if (closed != ZIP_OK) throw int{ZipErrorToErrno(closed)};
  empty_ = false;
}

void CZipper::CopyFileData(HANDLE file) {
  for (;;) {
    DWORD read = 0;
    // A failed read is an error, not the end of the file: the entry must not be cut short.
    if (!ReadFile(file, buffer_.data(), kBufferSize, &read, nullptr)) throw int{ErrnoFromWindowsError(GetLastError())};
    if (read == 0) return;
    errno = 0;
    if (zipWriteInFileInZip(*archive_, buffer_.data(), read) != ZIP_OK) throw int{CurrentErrno()};
  }
}
