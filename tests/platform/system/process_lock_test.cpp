// The cross-process lock: atomic taking, exclusion between objects and between processes, and
// release when the holding process dies.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/process_lock.h"
#include "support/holder_process.h"

namespace {

using kx::test::HolderProcess;

// The tests with a second process pass the same text as a narrow string, which the child converts
// from UTF-8. The two spellings must stay equal or the processes would take different locks.
constexpr char16_t kName[] = u"_?ACVxpaz?_";

// Both objects live in one process, so exclusion has to work between objects and not only between
// processes.
TEST(ProcessLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  KxProcessLock first(kName), second(kName);
  EXPECT_FALSE(KxProcessLock::IsTaken(kName));
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.IsHeld());
  EXPECT_TRUE(first.TryAcquire()) << "taking a held lock again keeps it";
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
  // Cleared first, so that the error read below must come from the refused attempt.
  SetLastError(0);
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
  EXPECT_FALSE(second.IsHeld());
  first.Release();
  EXPECT_FALSE(first.IsHeld());
  EXPECT_FALSE(KxProcessLock::IsTaken(kName));
  EXPECT_TRUE(second.TryAcquire());
  first.Release();  // releasing a lock one does not hold leaves the holder alone
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
}

TEST(ProcessLock, DestroyingTheHolderReleases) {
  {
    KxProcessLock scoped(kName);
    ASSERT_TRUE(scoped.TryAcquire());
    EXPECT_TRUE(KxProcessLock::IsTaken(kName));
  }
  EXPECT_FALSE(KxProcessLock::IsTaken(kName));
}

TEST(ProcessLock, ProbingNeitherTakesNorDisturbs) {
  EXPECT_FALSE(KxProcessLock::IsTaken(kName));
  KxProcessLock lock(kName);
  EXPECT_TRUE(lock.TryAcquire()) << "a probe left the lock taken";
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
  // Probing from the holder's own process must not drop the lock, as closing another descriptor of
  // the file would with classic POSIX record locks.
  EXPECT_TRUE(lock.IsHeld());
}

TEST(ProcessLock, DistinctNamesAreDistinctLocks) {
  // Each pair differs only in something a careless file name would fold together.
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"_?ACVxpaz?_", u"_?acvxpaz?_"}, {u"a/b", u"a\\b"},   {u"a.b", u"a%002Eb"},
      {u"a*b", u"a?b"},                 {u"..", u"."},        {u"x\u00e9", u"x\u00c9"},
      {u"Global\\x", u"x"},
  };
  // If a dot were written as "%002E" and the percent sign left alone, "a.b" and "a%002Eb" would
  // become one lock; the other pairs try case, separators, wildcards, dots and a prefix in the
  // same way.
  for (const auto& [one, other] : pairs) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(one)) + " / " + testing::PrintToString(std::u16string(other)));
    // Both locks are held at once, so if two names were folded into one the second taking would be
    // refused.
    KxProcessLock a(one), b(other);
    ASSERT_TRUE(a.TryAcquire()) << GetLastError();
    EXPECT_TRUE(b.TryAcquire()) << GetLastError();
    EXPECT_TRUE(KxProcessLock::IsTaken(one));
    EXPECT_TRUE(KxProcessLock::IsTaken(other));
  }
}

// The limit applies to the name as written out: 60 question marks at five characters each make
// 300, as long as the plain name of 300.
TEST(ProcessLock, UnusableNamesFailClearly) {
  const std::pair<std::u16string, DWORD> cases[] = {
      {u"", ERROR_INVALID_NAME},
      {std::u16string(300, u'x'), ERROR_FILENAME_EXCED_RANGE},
      {std::u16string(60, u'?'), ERROR_FILENAME_EXCED_RANGE},  // each one takes five characters
  };
  for (const auto& [name, error] : cases) {
    KxProcessLock lock(name);
    SetLastError(0);
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_EQ(GetLastError(), error);
    EXPECT_FALSE(lock.IsHeld());
    // A name that can't be locked counts as not taken, rather than as busy.
    EXPECT_FALSE(KxProcessLock::IsTaken(name));
  }
  // 235 plain characters still fit, which guards against a limit set too low.
  KxProcessLock longest(std::u16string(235, u'x'));
  EXPECT_TRUE(longest.TryAcquire()) << GetLastError();
}

TEST(ProcessLock, ThreadsRacingForTheLockGetOneHolder) {
  constexpr int kThreads = 8;
  // The locks live outside the threads, so the winner's is still held when the slower threads try.
  // If each thread owned its lock, a release on exit could let a second one win.
  std::vector<std::unique_ptr<KxProcessLock>> locks;
  for (int i = 0; i < kThreads; ++i) locks.push_back(std::make_unique<KxProcessLock>(kName));
  std::atomic<int> ready{0}, winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then spins until all eight are there, so that the
      // attempts fall close together.
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      if (locks[i]->TryAcquire()) ++winners;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners, 1);
}

TEST(ProcessLock, AnotherProcessHoldsItUntilItIsKilled) {
  HolderProcess other("_?ACVxpaz?_");
  ASSERT_TRUE(other.Started());
  // The child speaks only after its attempt, so reading the answer first makes sure the lock is
  // already held when this process tries.
  ASSERT_EQ(other.Answer(), "held");
  KxProcessLock lock(kName);
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
  EXPECT_FALSE(lock.TryAcquire());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
  // A killed child runs no destructor, so the release has to come from the system. Death by a
  // signal is reported as the negative signal number.
  EXPECT_EQ(other.Kill(), -SIGKILL);
  EXPECT_TRUE(lock.TryAcquire()) << "the lock died with its holder";
}

TEST(ProcessLock, AnotherProcessIsRefusedWhileThisOneHolds) {
  KxProcessLock lock(kName);
  ASSERT_TRUE(lock.TryAcquire());
  {
    HolderProcess other("_?ACVxpaz?_");
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Answer(), "busy");
    // The child exits with 1 when it was refused, and 0 when it held the lock.
    EXPECT_EQ(other.Finish(), 1);
  }
  lock.Release();
  // A new child is needed, because each one tries only once, at its start.
  HolderProcess other("_?ACVxpaz?_");
  ASSERT_TRUE(other.Started());
  EXPECT_EQ(other.Answer(), "held");
  EXPECT_EQ(other.Finish(), 0);
  EXPECT_FALSE(KxProcessLock::IsTaken(kName)) << "released when the holder ended normally";
}

}  // namespace
