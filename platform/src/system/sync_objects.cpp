#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_object.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "last_error.h"

namespace kx::sys {
namespace {

// An object that may carry a name. A named one is listed in the name table while it lives and
// takes itself off when destroyed, so that the table holds the names of living objects only.
class NamedObject : public WaitableObject, public std::enable_shared_from_this<NamedObject> {
 public:
  ~NamedObject() override;
  void SetName(std::u16string_view name, size_t hash) {
    name_.assign(name);
    hash_ = hash;
  }
  std::u16string_view Name() const { return name_; }
  size_t NameHash() const { return hash_; }

 private:
  std::u16string name_;  // empty: unnamed
  size_t hash_ = 0;
};

class EventObject : public NamedObject {
 public:
  EventObject(bool manual_reset, bool state) : manual_reset(manual_reset), state(state) {}
  bool IsSignalled(DWORD) const override { return state; }
  void Consume(DWORD) override {
    if (!manual_reset) state = false;
  }
  const bool manual_reset;
  bool state;
};

class MutexObject : public NamedObject {
 public:
  bool IsSignalled(DWORD thread_id) const override { return owner == 0 || owner == thread_id; }
  void Consume(DWORD thread_id) override {
    owner = thread_id;
    ++recursion;
  }
  DWORD owner = 0;
  DWORD recursion = 0;
};

class SemaphoreObject : public NamedObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  bool IsSignalled(DWORD) const override { return count > 0; }
  void Consume(DWORD) override { --count; }
  LONG count;
  const LONG maximum;
};

// Names are shared by every kind of object, case-sensitively, within the process. An open-
// addressed table of the named objects themselves (their names kept in them), probed linearly,
// at most half full: adding and forgetting a name allocate nothing once the table has grown,
// and the transport's per-call names, which share long prefixes, are compared only when their
// hashes match.
class NameTable {
 public:
  std::mutex mutex;

  // The object listed under the name, else null; it may be one whose destruction has begun.
  NamedObject* Find(std::u16string_view name, size_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      NamedObject* object = slots_[i];
      if (!object) return nullptr;
      if (object->NameHash() == hash && object->Name() == name) return object;
    }
  }
  // Lists the object under its name, in place of `replaced` (an object of that name being
  // destroyed) when there is one.
  void Put(NamedObject* object, NamedObject* replaced) {
    if (replaced) {
      *Place(replaced) = object;
      return;
    }
    if (2 * (count_ + 1) > slots_.size()) Grow();
    size_t i = object->NameHash() & Mask();
    while (slots_[i]) i = (i + 1) & Mask();
    slots_[i] = object;
    ++count_;
  }
  // Takes the object off, if it is still the one listed under its name.
  void Forget(const NamedObject* object) {
    NamedObject** place = Place(object);
    if (!place) return;
    // Moves back the entries after the hole that could not have been placed in it or before it.
    size_t hole = static_cast<size_t>(place - slots_.data());
    for (size_t i = (hole + 1) & Mask(); slots_[i]; i = (i + 1) & Mask()) {
      const size_t home = slots_[i]->NameHash() & Mask();
      if (((i - home) & Mask()) >= ((i - hole) & Mask())) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = nullptr;
    --count_;
  }

 private:
  size_t Mask() const { return slots_.size() - 1; }
  NamedObject** Place(const NamedObject* object) {
    if (slots_.empty()) return nullptr;
    for (size_t i = object->NameHash() & Mask(); slots_[i]; i = (i + 1) & Mask()) {
      if (slots_[i] == object) return &slots_[i];
    }
    return nullptr;
  }
  void Grow() {
    std::vector<NamedObject*> old(slots_.empty() ? 64 : 2 * slots_.size(), nullptr);
    old.swap(slots_);
    for (NamedObject* object : old) {
      if (!object) continue;
      size_t i = object->NameHash() & Mask();
      while (slots_[i]) i = (i + 1) & Mask();
      slots_[i] = object;
    }
  }

  std::vector<NamedObject*> slots_;  // size a power of two; null: free
  size_t count_ = 0;
};

NameTable& Names() {
  static auto* names = new NameTable;
  return *names;
}

NamedObject::~NamedObject() {
  if (name_.empty()) return;
  NameTable& names = Names();
  std::lock_guard lock(names.mutex);
  names.Forget(this);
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
  const std::u16string_view key(name);
  const size_t hash = std::hash<std::u16string_view>{}(key);
  // Both outlive the lock: the last owner of a named object, which forgets its name on its way,
  // must not let it go with the table's lock held.
  std::shared_ptr<NamedObject> existing;
  std::shared_ptr<T> object;
  NameTable& names = Names();
  std::lock_guard lock(names.mutex);
  NamedObject* listed = names.Find(key, hash);
  if (listed) existing = listed->weak_from_this().lock();
  if (existing) {
    if (!dynamic_cast<T*>(existing.get())) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = InsertHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  // Not listed, or listed by an object already on its way out: the name is free.
  object = make();
  object->SetName(key, hash);
  names.Put(object.get(), listed);
  HANDLE handle = InsertHandle(object);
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
