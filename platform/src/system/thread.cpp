#include "kx/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "kx/sync.h"
#include "last_error.h"
#include "thread_object.h"

namespace kx::sys {
namespace {

thread_local std::shared_ptr<ThreadObject>* t_current = nullptr;

struct StartBlock {
  std::shared_ptr<ThreadObject> object;
};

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
    object->finished = true;
  }
  WakeAllWaiters();
  t_current = nullptr;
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
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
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

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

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
