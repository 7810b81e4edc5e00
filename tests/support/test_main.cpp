// The shared main of every test program. Each test runs against a fresh platform root (a new
// temporary folder, removed afterwards), so registry hives, drive C: and the emulated
// environment never leak from one test into another; a test clock left installed is removed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kx/clock.h"
#include "kx/root.h"

namespace {

class FreshPlatformRoot : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxtest-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "cannot create a temporary platform root from %s\n", pattern.c_str());
      std::abort();
    }
    root_ = pattern;
    setenv("KX_PLATFORM_ROOT", root_.c_str(), 1);  // child processes share the root
    KxSetPlatformRoot(root_);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    KxUninstallTestClock();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatformRoot);
  return RUN_ALL_TESTS();
}
