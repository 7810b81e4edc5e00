/*
 * Wraps GoogleTest's run with a listener that makes a folder before each test and deletes it
 * afterwards. The listener passes the folder on through both the environment and
 * KxSetPlatformRoot, and gives the test's full name to the watchdog for its report.
 */
#include "support/test_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kx/clock.h"
#include "kx/root.h"
#include "support/thread_stacks.h"
#include "support/time_limit_watchdog.h"

namespace {

class FreshPlatformRoot : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& test) override {
    kx::test::SetRunningTest(std::string(test.test_suite_name()) + "." + test.name());
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxtest-XXXXXX";
    // mkdtemp replaces the X characters in place, so from here on pattern holds the real folder
    // name.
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

int kx::test::RunAllTests(int argc, char** argv, const std::function<void()>& prepare) {
  testing::InitGoogleTest(&argc, argv);
  // The listener list takes ownership of the object and deletes it.
  testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatformRoot);
  if (prepare) prepare();
  // Must come before the watchdog starts, since its report uses the gdb path found here.
  kx::test::PrepareThreadStacks();
  kx::test::StartTimeLimitWatchdog();
  const int result = RUN_ALL_TESTS();
  kx::test::StopTimeLimitWatchdog();
  return result;
}
