// Helpers of the cookie tests: a cookie file in the user's folder and a log to read back.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "http/cookie_file.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "ferrant/transport_log_capture.h"

// Names the cookie file on the command line for the test's lifetime.
class CommandLineForTest {
 public:
  explicit CommandLineForTest(std::vector<std::u16string> arguments) {
    SetCommandLineArgumentsForTesting(std::move(arguments));
  }
  ~CommandLineForTest() { SetCommandLineArgumentsForTesting(std::nullopt); }
};

inline std::string CookieFolderHostPath() {
  const std::u16string folder = CookieFileFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  return KxHostPath(folder.c_str());
}

inline std::string WriteCookieFile(const std::string& name, const std::string& content, mode_t mode = 0600) {
  const std::string path = CookieFolderHostPath() + "/" + name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  chmod(path.c_str(), mode);
  return path;
}

inline bool HostFileExists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0;
}
