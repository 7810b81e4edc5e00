#include "kx/thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "kx/sync.h"
#include "last_error.h"
#include "thread_object.h"

namespace kx::sys {
namespace {

thread_local std::shared_ptr<ThreadObject>* t_current = nullptr;

struct StartBlock {
  std::shared_ptr<ThreadObject> object;
};

// A thread's handle is signalled only once the thread has really gone, its thread-local clean-up
// (C++ thread_locals, library per-thread state, the sanitizers' own) included, as on the designed
// platform. The thread cannot know that itself, so it hands itself to one process-wide reaper
// that joins it and then marks it finished. A process that ends right after joining its threads
// then never exits under a thread still tearing itself down.
class Reaper {
 public:
  static Reaper& Instance() {
    static auto* reaper = new Reaper;  // never destroyed: threads may end while the process exits
    return *reaper;
  }

  void Hand(pthread_t thread, std::shared_ptr<ThreadObject> object) {
    {
      std::lock_guard lock(mutex_);
      EnsureRunning();
      ended_.push_back({thread, std::move(object)});
    }
    condition_.notify_one();
  }

 private:
  struct Ended {
    pthread_t thread;
    std::shared_ptr<ThreadObject> object;
  };

  Reaper() {
    std::lock_guard lock(mutex_);
    EnsureRunning();
  }

  // Under mutex_. A child made by fork() has no reaper thread and none of the parent's threads.
  void EnsureRunning() {
    if (pid_ == getpid()) return;
    pid_ = getpid();
    ended_.clear();
    // The reaper takes no signals: started with the library, before a program blocks the ones it
    // waits for itself, it would otherwise receive them (a SIGTERM meant for sigwait would end
    // the process).
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([this] { Loop(); }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  [[noreturn]] void Loop() {
    for (;;) {
      Ended next;
      {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return !ended_.empty(); });
        next = std::move(ended_.front());
        ended_.pop_front();
      }
      pthread_join(next.thread, nullptr);
      {
        std::lock_guard lock(DispatcherMutex());
        next.object->finished = true;
      }
      WakeAllWaiters();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<Ended> ended_;
  pid_t pid_ = 0;
};

// Started with the library, so that the reaper is part of every process from its start and does
// not show up later as a thread that some code left behind.
[[maybe_unused]] const bool g_reaper_started = (Reaper::Instance(), true);

void* ThreadMain(void* argument) {
  std::shared_ptr<ThreadObject> object = std::move(static_cast<StartBlock*>(argument)->object);
  delete static_cast<StartBlock*>(argument);
  t_current = &object;
  {
    std::unique_lock lock(DispatcherMutex());
    object->thread_id = GetCurrentThreadId();
    WakeAllWaiters();  // CreateThread waits for the id
    DispatcherCondition().wait(lock, [&] { return object->suspend_count == 0; });
  }
  const DWORD exit_code = object->start(object->parameter);
  {
    std::lock_guard lock(DispatcherMutex());
    object->exit_code = exit_code;
  }
  t_current = nullptr;
  Reaper::Instance().Hand(pthread_self(), std::move(object));
  return nullptr;
}

}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadObject() { return t_current ? *t_current : nullptr; }

bool CurrentThreadStopRequested() { return t_current && (*t_current)->stop_requested.load(); }

}  // namespace kx::sys

using namespace kx::sys;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, DWORD* thread_id) {
  if (!start || (creation_flags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->start = start;
  object->parameter = parameter;
  object->suspend_count = (creation_flags & CREATE_SUSPENDED) ? 1 : 0;
  auto* block = new StartBlock{object};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);  // joined by the reaper
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, ThreadMain, block);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock lock(DispatcherMutex());
    DispatcherCondition().wait(lock, [&] { return object->thread_id != 0; });
  }
  if (thread_id) *thread_id = object->thread_id;
  return InsertHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD previous;
  {
    std::lock_guard lock(DispatcherMutex());
    previous = object->suspend_count;
    if (object->suspend_count > 0) --object->suspend_count;
  }
  WakeAllWaiters();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object && thread == GetCurrentThread()) {
    if (exit_code) *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  if (!object || !exit_code) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(DispatcherMutex());
  *exit_code = object->finished ? object->exit_code : STILL_ACTIVE;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  if (thread == GetCurrentThread()) return GetCurrentThreadId();
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lock(DispatcherMutex());
  return object->thread_id;
}

DWORD GetCurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

namespace {

// The process id, asked of the system once; a forked child asks again.
std::atomic<pid_t> g_process_id{0};
void ForgetProcessId() { g_process_id.store(0); }

}  // namespace

DWORD GetCurrentProcessId() {
  pid_t pid = g_process_id.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const int forget_in_child = pthread_atfork(nullptr, nullptr, &ForgetProcessId);
    (void)forget_in_child;
    pid = getpid();
    g_process_id.store(pid, std::memory_order_relaxed);
  }
  return static_cast<DWORD>(pid);
}

BOOL KxRequestThreadStop(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(DispatcherMutex());
    object->stop_requested = true;
  }
  WakeAllWaiters();
  return TRUE;
}

bool KxThreadStopRequested() { return CurrentThreadStopRequested(); }

bool KxJoinThread(HANDLE thread, DWORD timeout_ms) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::unique_lock lock(DispatcherMutex());
  if (object->thread_id == GetCurrentThreadId()) return false;
  const bool ended = DispatcherCondition().wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                    [&] { return object->finished; });
  if (!ended)
    std::fprintf(stderr, "kxplatform: thread %u did not stop within %u ms; left running\n",
                 static_cast<unsigned>(object->thread_id), static_cast<unsigned>(timeout_ms));
  return ended;
}
