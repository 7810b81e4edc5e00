// The cross-process lock: atomic taking, exclusion between objects and between processes, and
// release when the holding process dies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/process_lock.h"

extern char** environ;

namespace {

constexpr char16_t kName[] = u"_?ACVxpaz?_";

TEST(ProcessLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  KxProcessLock first(kName), second(kName);
  EXPECT_FALSE(KxProcessLock::IsTaken(kName));
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.IsHeld());
  EXPECT_TRUE(first.TryAcquire()) << "taking a held lock again keeps it";
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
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
  EXPECT_TRUE(lock.IsHeld());
}

TEST(ProcessLock, DistinctNamesAreDistinctLocks) {
  // Each pair differs only in something a careless file name would fold together.
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"_?ACVxpaz?_", u"_?acvxpaz?_"}, {u"a/b", u"a\\b"},   {u"a.b", u"a%002Eb"},
      {u"a*b", u"a?b"},                 {u"..", u"."},        {u"x\u00e9", u"x\u00c9"},
      {u"Global\\x", u"x"},
  };
  for (const auto& [one, other] : pairs) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(one)) + " / " + testing::PrintToString(std::u16string(other)));
    KxProcessLock a(one), b(other);
    ASSERT_TRUE(a.TryAcquire()) << GetLastError();
    EXPECT_TRUE(b.TryAcquire()) << GetLastError();
    EXPECT_TRUE(KxProcessLock::IsTaken(one));
    EXPECT_TRUE(KxProcessLock::IsTaken(other));
  }
}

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
    EXPECT_FALSE(KxProcessLock::IsTaken(name));
  }
  KxProcessLock longest(std::u16string(235, u'x'));
  EXPECT_TRUE(longest.TryAcquire()) << GetLastError();
}

TEST(ProcessLock, ThreadsRacingForTheLockGetOneHolder) {
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<KxProcessLock>> locks;
  for (int i = 0; i < kThreads; ++i) locks.push_back(std::make_unique<KxProcessLock>(kName));
  std::atomic<int> ready{0}, winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      if (locks[i]->TryAcquire()) ++winners;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners, 1);
}

// Another process running the holder program, with pipes to its standard input and output.
class HolderProcess {
 public:
  explicit HolderProcess(const char* name) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(KX_PROCESS_LOCK_HOLDER), const_cast<char*>(name), nullptr};
    if (posix_spawn(&pid_, KX_PROCESS_LOCK_HOLDER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~HolderProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }

  bool Started() const { return pid_ > 0; }

  // The line the holder wrote ("held" or "busy"); empty when it wrote nothing in 20 s.
  std::string Answer() {
    std::string line;
    char c;
    pollfd wait{output_, POLLIN, 0};
    while (poll(&wait, 1, 20000) == 1 && read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Lets the holder end by itself; its exit status.
  int Finish() {
    close(input_);
    input_ = -1;
    return Wait();
  }

  int Kill() {
    kill(pid_, SIGKILL);
    return Wait();
  }

 private:
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
};

TEST(ProcessLock, AnotherProcessHoldsItUntilItIsKilled) {
  HolderProcess other("_?ACVxpaz?_");
  ASSERT_TRUE(other.Started());
  ASSERT_EQ(other.Answer(), "held");
  KxProcessLock lock(kName);
  EXPECT_TRUE(KxProcessLock::IsTaken(kName));
  EXPECT_FALSE(lock.TryAcquire());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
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
    EXPECT_EQ(other.Finish(), 1);
  }
  lock.Release();
  HolderProcess other("_?ACVxpaz?_");
  ASSERT_TRUE(other.Started());
  EXPECT_EQ(other.Answer(), "held");
  EXPECT_EQ(other.Finish(), 0);
  EXPECT_FALSE(KxProcessLock::IsTaken(kName)) << "released when the holder ended normally";
}

}  // namespace
