// The seam guard on small local setters: each call is logged, so that the order of installs and
// restores is checked, not only the value left at the end.
#include "support/seam_guard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

int g_guardProbe = 0;
std::vector<int> g_guardProbeLog;  // every value the setter received, in order

// Follows the setter contract the guard relies on: store the new value and return the one it
// replaced. Restoring goes through here as well, so it is logged like an install.
int SetGuardProbe(int value) {
  g_guardProbeLog.push_back(value);
  const int previous = g_guardProbe;
  g_guardProbe = value;
  return previous;
}

std::map<int, std::string> g_guardProbeKeyed;
// Indexing creates an empty entry for an unknown key, so the previous value is then an empty
// string.
std::string SetGuardProbeKeyed(int key, std::string value) {
  std::string previous = std::move(g_guardProbeKeyed[key]);
  g_guardProbeKeyed[key] = std::move(value);
  return previous;
}

std::function<int()> g_guardProbeHook;
std::function<int()> SetGuardProbeHook(std::function<int()> hook) {
  std::function<int()> previous = std::move(g_guardProbeHook);
  g_guardProbeHook = std::move(hook);
  return previous;
}

// A plain function pointer type, which can be null and accepts only lambdas without captures.
typedef int (*GuardProbeMaker)();
GuardProbeMaker g_guardProbeMaker = nullptr;
GuardProbeMaker SetGuardProbeMaker(GuardProbeMaker maker) {
  const GuardProbeMaker previous = g_guardProbeMaker;
  g_guardProbeMaker = maker;
  return previous;
}
int GuardProbeSeven() { return 7; }

// Assigns directly instead of calling the setter, so the starting value does not appear in the
// log.
void ResetGuardProbe(int value) {
  g_guardProbe = value;
  g_guardProbeLog.clear();
}

// Leaves its scope through a failed ASSERT while a guard is installed.
void GuardProbeFailingAssert() {
  // The guard installs 2, so the comparison with 3 must fail. ASSERT_EQ then returns from this
  // function, which runs the guard's destructor.
  kxtest::SeamGuard guard(&SetGuardProbe, 2);
  ASSERT_EQ(g_guardProbe, 3) << "guard probe: the failure that leaves the scope";
  g_guardProbe = 99;  // not reached
}

// Leaves its scope through an early return between two guards.
int GuardProbeEarlyReturn(bool leave) {
  kxtest::SeamGuard outer(&SetGuardProbe, 2);
  // The return value is read before the guard is destroyed, so the caller gets 2 although the
  // probe is back to its old value afterwards.
  if (leave) return g_guardProbe;
  kxtest::SeamGuard inner(&SetGuardProbe, 3);
  return g_guardProbe;
}

TEST(SeamGuard, InstallsAtOnceAndRestoresThePreviousValueAtScopeExit) {
  ResetGuardProbe(1);
  {
    kxtest::SeamGuard guard(&SetGuardProbe, 5);
    EXPECT_EQ(g_guardProbe, 5);
    EXPECT_EQ(guard.Previous(), 1);
    // This write bypasses the setter, so the log below holds 5 and 1 but no 6.
    g_guardProbe = 6;  // a test that changes the seam again still gets the original back
  }
  EXPECT_EQ(g_guardProbe, 1);
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{5, 1})) << "one install and one restore";
}

TEST(SeamGuard, RestoresWhenAFailedAssertLeavesTheScope) {
  ResetGuardProbe(1);
  // Expects the fatal failure and swallows it, so this test passes only if the helper really fails
  // with that text.
  EXPECT_FATAL_FAILURE(GuardProbeFailingAssert(), "guard probe: the failure that leaves the scope");
  EXPECT_EQ(g_guardProbe, 1);
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 1}));
}

TEST(SeamGuard, RestoresOnAnEarlyReturn) {
  ResetGuardProbe(1);
  EXPECT_EQ(GuardProbeEarlyReturn(true), 2);
  EXPECT_EQ(g_guardProbe, 1);
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 1}));
}

TEST(SeamGuard, NestedGuardsRestoreInReverseOrder) {
  ResetGuardProbe(1);
  EXPECT_EQ(GuardProbeEarlyReturn(false), 3);
  EXPECT_EQ(g_guardProbe, 1);
  // 2 and 3 are the installs; the inner guard then puts back 2 and the outer one 1.
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 3, 2, 1}));

  ResetGuardProbe(1);
  {
    kxtest::SeamGuard first(&SetGuardProbe, 2);
    // Declared after the first guard, so it is destroyed before it, however late it is emplaced.
    std::optional<kxtest::SeamGuard<int>> held;  // a fixture's form: emplaced later, ends by its declaration
    held.emplace(&SetGuardProbe, 3);
    EXPECT_EQ(held->Previous(), 2);
  }
  EXPECT_EQ(g_guardProbe, 1);
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 3, 2, 1}));
}

TEST(SeamGuard, TakesFunctionPointersNullsLambdasFunctionObjectsAndKeys) {
  {
    kxtest::SeamGuard maker(&SetGuardProbeMaker, &GuardProbeSeven);
    ASSERT_NE(g_guardProbeMaker, nullptr);
    EXPECT_EQ(g_guardProbeMaker(), 7);
    {
      kxtest::SeamGuard none(&SetGuardProbeMaker, nullptr);
      EXPECT_EQ(g_guardProbeMaker, nullptr);
      // Installed over the null, so its previous value is null; on leaving the block the null
      // returns first and then GuardProbeSeven.
      kxtest::SeamGuard lambda(&SetGuardProbeMaker, [] { return 8; });
      ASSERT_NE(g_guardProbeMaker, nullptr);
      EXPECT_EQ(g_guardProbeMaker(), 8);
    }
    EXPECT_EQ(g_guardProbeMaker, &GuardProbeSeven);
  }
  EXPECT_EQ(g_guardProbeMaker, nullptr);

  int calls = 0;
  SetGuardProbeHook([] { return 1; });
  {
    // This lambda captures by reference, which the std::function seam allows. The guard must end
    // before calls does, hence the inner block.
    kxtest::SeamGuard hook(&SetGuardProbeHook, [&calls] { return ++calls; });
    EXPECT_EQ(g_guardProbeHook(), 1);
    EXPECT_EQ(g_guardProbeHook(), 2);
  }
  ASSERT_TRUE(g_guardProbeHook);
  EXPECT_EQ(g_guardProbeHook(), 1) << "the previous function object comes back, not an empty one";
  EXPECT_EQ(calls, 2);
  // The hook was set by hand above, with no guard to remove it, so it is cleared here for later
  // tests.
  SetGuardProbeHook(nullptr);

  g_guardProbeKeyed = {{1, "one"}, {2, "two"}};
  {
    kxtest::SeamGuard keyed(&SetGuardProbeKeyed, 2, "second");
    EXPECT_EQ(keyed.Previous(), "two");
    EXPECT_EQ(g_guardProbeKeyed[2], "second");
    EXPECT_EQ(g_guardProbeKeyed[1], "one");
  }
  EXPECT_EQ(g_guardProbeKeyed[2], "two") << "restored under its own key";
  EXPECT_EQ(g_guardProbeKeyed[1], "one");
}

// A fixture's SetUp that fails after its first install.
kxtest::SeamGuards* g_guardProbeList = nullptr;
void GuardProbeListFailingSetUp() {
  g_guardProbeList->Install(&SetGuardProbe, 2);
  ASSERT_EQ(g_guardProbe, 3) << "guard probe list: SetUp fails";
  // Skipped by the failed assertion above, so the list holds one guard and key 1 keeps its value.
  g_guardProbeList->Install(&SetGuardProbeKeyed, 1, "not reached");
}

TEST(SeamGuard, AListRestoresWhatItInstalledInReverseOrderOnce) {
  ResetGuardProbe(1);
  g_guardProbeKeyed = {{1, "one"}};
  {
    kxtest::SeamGuards seams;
    seams.Install(&SetGuardProbe, 2);
    seams.Install(&SetGuardProbeKeyed, 1, "first");
    seams.Install(&SetGuardProbe, 3);
    EXPECT_EQ(g_guardProbe, 3);
    EXPECT_EQ(g_guardProbeKeyed[1], "first");
    seams.Restore();
    EXPECT_EQ(g_guardProbe, 1);
    EXPECT_EQ(g_guardProbeKeyed[1], "one");
    // Only the int setter writes to this log, so the keyed install between 2 and 3 leaves no trace
    // in it.
    EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 3, 2, 1}));
    g_guardProbe = 4;  // set by hand after the restore: the end of the list leaves it
  }
  EXPECT_EQ(g_guardProbe, 4) << "restored once, not again at the end of the list";
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 3, 2, 1}));

  ResetGuardProbe(1);
  g_guardProbeKeyed = {{1, "one"}};
  {
    kxtest::SeamGuards seams;
    g_guardProbeList = &seams;
    EXPECT_FATAL_FAILURE(GuardProbeListFailingSetUp(), "guard probe list: SetUp fails");
    g_guardProbeList = nullptr;
    // The failed SetUp alone undoes nothing: 2 stays installed until the list itself goes out of
    // scope.
    EXPECT_EQ(g_guardProbe, 2);
  }
  EXPECT_EQ(g_guardProbe, 1);
  EXPECT_EQ(g_guardProbeKeyed[1], "one") << "a seam never installed is not touched";
  EXPECT_EQ(g_guardProbeLog, (std::vector<int>{2, 1}));
}

}  // namespace
