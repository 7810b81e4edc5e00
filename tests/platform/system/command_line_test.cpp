#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/environment.h"

namespace {

TEST(CommandLineTest, HoldsTheRealArgumentsWithoutTheProgram) {
  // The arguments the test program was started with, as GoogleTest saw them before it took its
  // own flags out (CTest starts every program with --gtest_filter=...).
  const std::vector<std::string> started = testing::internal::GetArgvs();
  ASSERT_FALSE(started.empty());
  std::vector<std::u16string> expected;
  for (size_t i = 1; i < started.size(); ++i) expected.push_back(KxFromUtf8(started[i]));
  EXPECT_EQ(KxCommandLineArguments(), expected);
}

TEST(CommandLineTest, ReplacedArgumentsHoldUntilReset) {
  const std::vector<std::u16string> real = KxCommandLineArguments();
  KxSetCommandLineArguments(std::vector<std::u16string>{u"-a", u"Grüße"});
  EXPECT_EQ(KxCommandLineArguments(), (std::vector<std::u16string>{u"-a", u"Grüße"}));
  KxSetCommandLineArguments(std::vector<std::u16string>{});
  EXPECT_TRUE(KxCommandLineArguments().empty());
  KxSetCommandLineArguments(std::nullopt);
  EXPECT_EQ(KxCommandLineArguments(), real);
}

}  // namespace
