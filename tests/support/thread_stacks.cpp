// Every thread's stack comes from gdb attached to this process when gdb is installed (scripts/setup
// installs it): it sees threads blocked anywhere, also under ThreadSanitizer, which holds signals
// back from a thread blocked outside its interceptors. Without gdb each thread prints its own from
// a signal handler (the sanitizer's printer gives file and line), one after another; under
// ThreadSanitizer, whose handler checks report every printer as unsafe, only the calling thread's.
#include "support/thread_stacks.h"

#include <execinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace kx::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalPrinting = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSignalPrinting = false;
#else
constexpr bool kSignalPrinting = true;
#endif
#else
constexpr bool kSignalPrinting = true;
#endif

std::atomic<pid_t> answered{0};  // the thread whose handler has printed

int StackSignal() { return SIGRTMIN + 5; }

void PrintOwnStack(int) {
  if (__sanitizer_print_stack_trace) {
    __sanitizer_print_stack_trace();
  } else {
    void* frames[128];
    backtrace_symbols_fd(frames, backtrace(frames, 128), STDERR_FILENO);
  }
  answered.store(static_cast<pid_t>(syscall(SYS_gettid)));
}

std::string ThreadName(const std::string& tid) {
  std::ifstream comm("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// gdb's path, found on PATH before the tests start: the environment is not read later, when
// tests change it on other threads.
std::string& DebuggerPath() {
  static std::string path;
  return path;
}

// gdb attached to this process prints every thread's backtrace; false when it cannot be run or
// does not end within a minute.
bool PrintWithDebugger() {
  const std::string& gdb = DebuggerPath();
  if (gdb.empty()) return false;
  // A process may trace only its descendants unless it lets others (Yama's ptrace scope).
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {gdb.c_str(), "-p", pid.c_str(), "-batch", "-nx", "-ex", "set print thread-events off",
                        "-ex", "thread apply all bt", nullptr};
  const char* environment[] = {"LC_ALL=C", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, gdb.c_str(), &actions, nullptr, const_cast<char**>(argv),
                                  const_cast<char**>(environment));
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 || std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PrintWithSignals() {
  struct sigaction action = {};
  action.sa_handler = PrintOwnStack;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(StackSignal(), &action, nullptr);

  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string tid = entry.path().filename().string();
    const pid_t id = static_cast<pid_t>(std::atoi(tid.c_str()));
    std::fprintf(stderr, "\n--- thread %s (%s)%s\n", tid.c_str(), ThreadName(tid).c_str(),
                 id == self ? ", the printing thread" : "");
    std::fflush(stderr);
    if (id == self) {
      PrintOwnStack(0);
      continue;
    }
    if (!kSignalPrinting) {
      std::fprintf(stderr, "(not printed: install gdb to see the stack of every thread)\n");
      continue;
    }
    answered.store(0);
    if (syscall(SYS_tgkill, getpid(), id, StackSignal()) != 0) {
      std::fprintf(stderr, "(the thread has ended)\n");
      continue;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (answered.load() != id && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (answered.load() != id) std::fprintf(stderr, "(the thread did not print its stack within a second)\n");
  }
}

}  // namespace

void PrepareThreadStacks() {
  std::string& found = DebuggerPath();
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/gdb";
    if (end > start && access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return;
    }
    start = end + 1;
  }
}

void PrintEveryThreadStack() {
  static std::mutex printing;  // one printer at a time
  std::lock_guard<std::mutex> lock(printing);
  std::fflush(stderr);
  if (!PrintWithDebugger()) {
    std::fprintf(stderr, "(gdb could not print the threads' stacks; each thread prints its own)\n");
    PrintWithSignals();
  }
  std::fflush(stderr);
}

void FailStuck(const std::string& why) {
  std::fprintf(stderr, "\n*** %s; the stack of every thread follows.\n", why.c_str());
  PrintEveryThreadStack();
  std::fprintf(stderr, "\n*** %s: the test program ends with a failure.\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace kx::test
