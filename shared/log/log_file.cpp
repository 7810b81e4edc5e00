/*
 * Wraps one Windows file handle, with null meaning that no file is open. Create closes the
 * previous file before it opens the next, and Write and Create hand the error code to the caller
 * instead of throwing.
 */
#include "log/log_file.h"

#include "files/file_methods.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/handle.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

bool LogFile::Create(const std::u16string& name, DWORD* error) {
  Close();
  const size_t slash = name.rfind(u'\\');
  if (slash != std::u16string::npos) ForceDirectories(name.substr(0, slash));
  // Other programs may read the log while it is being written, but not write to it. Failure to
  // make the folders shows up here as the error of this call.
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  file_ = file;
  return true;
}

bool LogFile::Write(std::string_view bytes, DWORD* error) {
  if (!file_) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  DWORD written = 0;
  // A partial write counts as a failure and may leave no last error, so ERROR_WRITE_FAULT keeps
  // the reported code from being 0.
  if (!WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size()) {
    *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

void LogFile::Close() {
  if (file_) CloseHandle(file_);
  file_ = nullptr;
}

bool LogPathExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::u16string LogFileErrorText(const std::u16string& name, DWORD error) {
  return KxFormat(u"I/O error %u writing \"%s\"", unsigned{error}, name.c_str());
}
