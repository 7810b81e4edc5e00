// Small helpers for tests that run code on platform threads.
#pragma once

#include <functional>

#include "kx/thread.h"

namespace kx::test {

// Runs `body` on a platform thread; the handle is signalled when it returns.
inline HANDLE StartThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* thread_id = nullptr) {
  auto* owned = new std::function<DWORD()>(std::move(body));
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        auto* function = static_cast<std::function<DWORD()>*>(parameter);
        DWORD result = (*function)();
        delete function;
        return result;
      },
      owned, flags, thread_id);
  if (!thread) delete owned;
  return thread;
}

// A join bounded in real time, so a faulty test fails instead of hanging.
constexpr DWORD kJoinMs = 10000;

}  // namespace kx::test
