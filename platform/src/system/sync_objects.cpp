#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel_object.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "last_error.h"

namespace kx::sys {
namespace {

class EventObject : public WaitableObject {
 public:
  EventObject(bool manual_reset, bool state) : manual_reset(manual_reset), state(state) {}
  bool IsSignalled(DWORD) const override { return state; }
  void Consume(DWORD) override {
    if (!manual_reset) state = false;
  }
  const bool manual_reset;
  bool state;
};

class MutexObject : public WaitableObject {
 public:
  bool IsSignalled(DWORD thread_id) const override { return owner == 0 || owner == thread_id; }
  void Consume(DWORD thread_id) override {
    owner = thread_id;
    ++recursion;
  }
  DWORD owner = 0;
  DWORD recursion = 0;
};

class SemaphoreObject : public WaitableObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  bool IsSignalled(DWORD) const override { return count > 0; }
  void Consume(DWORD) override { --count; }
  LONG count;
  const LONG maximum;
};

// Names are shared by every kind of object, case-sensitively, within the process. Hashed: the
// transport's names share long prefixes, which an ordered table compares again at every level.
struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::weak_ptr<KernelObject>> objects;
  size_t sweepAt = 64;  // the size at which names of gone objects are next forgotten
};

NameTable& Names() {
  static auto* names = new NameTable;
  return *names;
}

// Creates the object, or opens the one of that name. Null (with the last error set) when the
// name belongs to another kind of object.
template <class T, class Make>
HANDLE CreateOrOpen(LPCWSTR name, Make make) {
  if (!name || !*name) {
    HANDLE handle = InsertHandle(make());
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  NameTable& names = Names();
  std::lock_guard lock(names.mutex);
  auto& slot = names.objects[std::u16string(name)];
  if (auto existing = slot.lock()) {
    if (!std::dynamic_pointer_cast<T>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = InsertHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  std::shared_ptr<KernelObject> object = make();
  slot = object;
  // Forget names whose objects are gone, so the table does not grow without bound: whenever it
  // has doubled since the last sweep, which keeps the cost per creation constant.
  if (names.objects.size() >= names.sweepAt) {
    std::erase_if(names.objects, [](const auto& entry) { return entry.second.expired(); });
    names.sweepAt = std::max<size_t>(64, 2 * names.objects.size());
  }
  HANDLE handle = InsertHandle(std::move(object));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  auto object = LookupHandleAs<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  return CreateOrOpen<EventObject>(
      name, [&] { return std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE); });
}

BOOL SetEvent(HANDLE event) {
  auto object = Lookup<EventObject>(event);
  if (!object) return FALSE;
  WaiterList waiters;
  {
    std::lock_guard lock(DispatcherMutex());
    object->state = true;
    object->TakeWaiters(waiters);
  }
  WakeWaiters(waiters);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = Lookup<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard lock(DispatcherMutex());
  object->state = false;
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  HANDLE handle = CreateOrOpen<MutexObject>(name, [] { return std::make_shared<MutexObject>(); });
  // Like the designed platform, an opened existing mutex is not taken even when asked.
  if (handle && initial_owner && GetLastError() != ERROR_ALREADY_EXISTS) {
    auto object = LookupHandleAs<MutexObject>(handle);
    std::lock_guard lock(DispatcherMutex());
    object->Consume(GetCurrentThreadId());
  }
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = Lookup<MutexObject>(mutex);
  if (!object) return FALSE;
  WaiterList waiters;
  {
    std::lock_guard lock(DispatcherMutex());
    if (object->owner != GetCurrentThreadId() || object->recursion == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--object->recursion == 0) {
      object->owner = 0;
      object->TakeWaiters(waiters);
    }
  }
  WakeWaiters(waiters);
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCWSTR name) {
  if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateOrOpen<SemaphoreObject>(
      name, [&] { return std::make_shared<SemaphoreObject>(initial_count, maximum_count); });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LONG* previous_count) {
  auto object = Lookup<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WaiterList waiters;
  {
    std::lock_guard lock(DispatcherMutex());
    if (release_count > object->maximum - object->count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previous_count) *previous_count = object->count;
    object->count += release_count;
    object->TakeWaiters(waiters);
  }
  WakeWaiters(waiters);
  return TRUE;
}
