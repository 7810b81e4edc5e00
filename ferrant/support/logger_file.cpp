#include "support/logger_file.h"

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/thread.h"

namespace {

std::u16string WithoutBackslash(std::u16string path) {
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

}  // namespace

bool LogFileCreateFolder(const std::u16string& folder) {
  const std::u16string path = WithoutBackslash(folder);
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  return LogFolderExists(folder);
}

void* LogFileCreate(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && !LogFolderExists(folder)) CreateDirectoryW(WithoutBackslash(folder).c_str(), nullptr);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool LogFileWrite(void* file, std::string_view bytes) {
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
  if (written != bytes.size()) return false;
  return FlushFileBuffers(file) != FALSE;
}

void LogFileClose(void* file) { CloseHandle(file); }

bool LogFileExists(const std::u16string& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool LogFolderExists(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(WithoutBackslash(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CannotWriteToLogFolder(const std::u16string& folder) {
  const std::u16string path = WithoutBackslash(folder);
  if (!LogFolderExists(folder)) {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return true;
    return !RemoveDirectoryW(path.c_str());
  }
  if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) return true;
  const std::u16string probe =
      path + KxFormat(u"\\kxl%u_%llu.tmp", static_cast<unsigned>(GetCurrentThreadId()),
                      static_cast<unsigned long long>(GetTickCount64()));
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return !DeleteFileW(probe.c_str());
}
