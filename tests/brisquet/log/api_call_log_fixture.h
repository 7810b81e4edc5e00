// The log folder, the test clock at 13 December 2026 17:31:34.250, loggers of the log of
// exported calls, the stamped lines they write, and a scope in which the process's own rights do
// not override a folder's missing write permission (a test run as root).
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kx/codepage.h"
#include "kx/files.h"
#include "log/api_call_logger.h"
#include "log/log_settings.h"
#include "support/local_test_clock.h"
#include "support/log_files.h"

namespace apilog {

inline const std::u16string kFolder = u"C:\\Logs\\";

// The folder made and the clock set (at `milliseconds` past 17:31:34).
inline void PrepareLogFolder(WORD milliseconds = 250) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetLocalTime(2026, 12, 13, 17, 31, 34, milliseconds);
}

// A logger that is on, writing into kFolder.
inline std::unique_ptr<ApiCall::TKxLoger> MakeLogger(const char16_t* format = u"HTML", int32_t maxLines = 10000) {
  auto logger = std::make_unique<ApiCall::TKxLoger>();
  logger->SetMask(u"ALL");
  logger->SetFormat(format);
  logger->SetMaxLines(maxLines);
  logger->SetPath(kFolder);
  return logger;
}

inline std::string Stamped(const std::string& text, const char* end = "<br>",
                           const std::string& stamp = "13.12.26-17:31:34:250") {
  return stamp + ">> " + text + end;
}

// "<module folder name>_1312_173134" + suffix.
inline std::string FileNameAt1731(const std::string& suffix) {
  return KxToUtf8(GetModuleFolderName()) + "_1312_173134" + suffix;
}

inline std::u16string InFolder(const std::string& name) { return kFolder + KxFromUtf8(name); }

inline void EmptyLogFolder() {
  std::error_code ignored;
  for (const std::string& name : kxtest::FilesIn(kFolder))
    std::filesystem::remove(KxHostPath(InFolder(name).c_str()), ignored);
}

// The calling thread's capability to write where permissions forbid it, dropped for the scope.
class NoWriteOverride {
 public:
  NoWriteOverride() {
    EXPECT_EQ(syscall(SYS_capget, &header_, saved_), 0);
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    EXPECT_EQ(syscall(SYS_capset, &header_, dropped), 0);
  }
  ~NoWriteOverride() { syscall(SYS_capset, &header_, saved_); }
  NoWriteOverride(const NoWriteOverride&) = delete;
  NoWriteOverride& operator=(const NoWriteOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
};

}  // namespace apilog
