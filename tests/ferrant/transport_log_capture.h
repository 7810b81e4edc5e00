// The transport's log switched on into C:\logs for a test, and read back (the logger is
// process-wide, so it is switched off again at the end).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kx/environment.h"
#include "kx/files.h"
#include "support/logger.h"

class TransportLogForTest {
 public:
  TransportLogForTest() {
    CreateDirectoryW(u"C:\\logs", nullptr);
    SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL");
    SetEnvironmentVariableW(u"QUILLON_LOG_PATH", u"C:\\logs");
    ReinitDebugLogForTesting();
  }
  ~TransportLogForTest() {
    SetEnvironmentVariableW(u"QUILLON_LOG_MASK", nullptr);
    ReinitDebugLogForTesting();
  }
  TransportLogForTest(const TransportLogForTest&) = delete;
  TransportLogForTest& operator=(const TransportLogForTest&) = delete;

  // Whether the logger took the settings.
  static bool Enabled() { return DebugLog() != nullptr && DebugLog()->Enabled(); }

  // Every file of the log folder, one after the other.
  static std::string AllText() {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(KxHostPath(u"C:\\logs"))) all += ReadFile(entry.path());
    return all;
  }

 private:
  friend std::string TransportLogText();
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The log file the logger writes now.
inline std::string TransportLogText() {
  return TransportLogForTest::ReadFile(KxHostPath(DebugLog()->FileName().c_str()));
}
