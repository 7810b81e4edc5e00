// What the zip tests share: files with known contents and times, a time zone other than UTC,
// archives read back entry by entry with minizip's reader (down to the local header's flag word),
// and archives written with minizip's writer and then patched byte by byte, as a hostile or
// damaged archive would come.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/handle.h"

namespace ziptest {

inline std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

inline bool WriteText(const std::u16string& path, const std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                  written == content.size();
  CloseHandle(file);
  return ok;
}

// The whole content, or "<missing>".
inline std::string ReadText(const std::u16string& path) {
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Last-write time in whole seconds since 1970 UTC; -1 when it cannot be read.
inline int64_t WriteTimeOf(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  const uint64_t value = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<int64_t>(value / 10000000) - kSecondsFrom1601To1970;
}

inline bool SetWriteTime(const std::u16string& path, int64_t seconds) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const uint64_t value = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000;
  const FILETIME time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  const bool ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok;
}

// The DOS form of a civil UTC time, worked out here from its fields.
constexpr uLong Dos(int year, int month, int day, int hour, int minute, int second) {
  const uLong date = (uLong(year - 1980) << 9) | (uLong(month) << 5) | uLong(day);
  const uLong time = (uLong(hour) << 11) | (uLong(minute) << 5) | uLong(second / 2);
  return (date << 16) | time;
}

// The host's zone set to UTC+05:00 (the platform's local time follows it) while the guard lives.
class ZoneGuard {
 public:
  ZoneGuard() {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", "<+05>-5", 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// ---- reading archives back ----

struct StoredEntry {
  std::string name;  // the stored bytes
  uLong central_flag = 0;
  unsigned local_flag = 0xFFFF;  // from the local header's bytes
  uLong method = 0;
  uLong dos_time = 0;
  uLong central_extra = 0;
  std::string local_extra;
  uLong comment = 0;
  uLong internal_attributes = 0;
  uLong external_attributes = 0;
  std::string data;
};

// Every entry of the archive in stored order; a failure to read any of it fails the test.
inline std::vector<StoredEntry> ReadArchive(const std::u16string& path) {
  std::vector<StoredEntry> entries;
  const std::string host = KxHostPath(path.c_str());
  std::ifstream raw(host, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  unzFile archive = unzOpen(host.c_str());
  if (!archive) {
    ADD_FAILURE() << "not an archive: " << host;
    return entries;
  }
  int position = unzGoToFirstFile(archive);
  for (; position == UNZ_OK; position = unzGoToNextFile(archive)) {
    unz_file_info info{};
    std::vector<char> name(65536);
    if (unzGetCurrentFileInfo(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      ADD_FAILURE() << "entry information";
      break;
    }
    StoredEntry entry;
    entry.name.assign(name.data(), info.size_filename);
    entry.central_flag = info.flag;
    entry.method = info.compression_method;
    entry.dos_time = info.dosDate;
    entry.central_extra = info.size_file_extra;
    entry.comment = info.size_file_comment;
    entry.internal_attributes = info.internal_fa;
    entry.external_attributes = info.external_fa;
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
      ADD_FAILURE() << "entry " << entry.name;
      break;
    }
    const int extra = unzGetLocalExtrafield(archive, nullptr, 0);
    if (extra > 0) {
      entry.local_extra.resize(static_cast<size_t>(extra));
      unzGetLocalExtrafield(archive, entry.local_extra.data(), static_cast<unsigned>(extra));
    }
    // The local header lies before the data: 30 fixed bytes, the name and the local extra field.
    const ZPOS64_T data_at = unzGetCurrentFileZStreamPos64(archive);
    const size_t header =
        static_cast<size_t>(data_at) - 30 - info.size_filename - static_cast<size_t>(std::max(extra, 0));
    if (header + 8 <= bytes.size() && bytes.compare(header, 4, "PK\x03\x04", 4) == 0)
      entry.local_flag =
          static_cast<unsigned char>(bytes[header + 6]) | (static_cast<unsigned char>(bytes[header + 7]) << 8);
    char buffer[4096];
    int count = 0;
    while ((count = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0)
      entry.data.append(buffer, static_cast<size_t>(count));
    EXPECT_EQ(count, 0) << entry.name;
    EXPECT_EQ(unzCloseCurrentFile(archive), UNZ_OK) << entry.name;
    entries.push_back(std::move(entry));
  }
  EXPECT_EQ(position, UNZ_END_OF_LIST_OF_FILE);
  unzClose(archive);
  return entries;
}

inline std::vector<std::string> NamesOf(const std::vector<StoredEntry>& entries) {
  std::vector<std::string> names;
  for (const StoredEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Every file and folder below root, "/"-separated, folders with a trailing "/", sorted; links are
// listed, never followed.
inline std::vector<std::string> ListTree(const std::u16string& root) {
  std::vector<std::string> names;
  const std::filesystem::path base(KxHostPath(root.c_str()));
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(base, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = std::filesystem::relative(it->path(), base).generic_string();
    names.push_back(it->is_directory() && !it->is_symlink() ? relative + "/" : relative);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- writing archives as another writer would ----

struct RawEntry {
  std::string name;
  std::string data;
  uLong dos_time = Dos(2019, 5, 17, 8, 30, 0);
  int method = Z_DEFLATED;
};

// Writes the entries with minizip's writer (no Zip64); false when the library refused any.
inline bool WriteArchive(const std::u16string& path, const std::vector<RawEntry>& entries) {
  zipFile archive = zipOpen(KxHostPath(path.c_str()).c_str(), APPEND_STATUS_CREATE);
  if (!archive) return false;
  bool ok = true;
  for (const RawEntry& entry : entries) {
    zip_fileinfo info{};
    info.dosDate = entry.dos_time;
    ok = ok && zipOpenNewFileInZip(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, entry.method,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    if (ok && !entry.data.empty())
      ok = zipWriteInFileInZip(archive, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(archive) == ZIP_OK;
  }
  return zipClose(archive, nullptr) == ZIP_OK && ok;
}

inline std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(KxHostPath(path.c_str()), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Replaces every occurrence of `from` by `to` (of the same length); the number replaced.
inline int Patch(std::string& bytes, const std::string& from, const std::string& to) {
  int count = 0;
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
    ++count;
  }
  return count;
}

inline uint32_t Read32(const std::string& bytes, size_t at) {
  return uint32_t(static_cast<unsigned char>(bytes[at])) | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

inline void Write32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace ziptest
