// The object behind a thread handle.
#pragma once

#include <atomic>
#include <memory>

#include "kernel_object.h"
#include "kx/thread.h"

namespace kx::sys {

class ThreadObject : public WaitableObject {
 public:
  bool IsSignalled(DWORD) const override { return finished; }

  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // Guarded by the dispatcher lock.
  bool finished = false;
  DWORD exit_code = 0;
  DWORD suspend_count = 0;
  DWORD thread_id = 0;

  std::atomic<bool> stop_requested{false};
};

// The object of the calling thread when CreateThread made it, else null.
std::shared_ptr<ThreadObject> CurrentThreadObject();
bool CurrentThreadStopRequested();

}  // namespace kx::sys
