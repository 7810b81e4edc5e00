/*
 * Maps opaque handle values to shared objects through one process-wide table under its own mutex.
 * Registering draws the next value, a look-up copies a counted reference out, and unregistering
 * hands the table's reference to the caller. A failed look-up sets the last error; a failed
 * removal does not. An object's settings have their own mutex, apart from the table's.
 */
#include "handles.h"

#include <algorithm>
#include <vector>

#include "kx/lasterror.h"
#include "session.h"
#include "connection.h"
#include "request.h"

namespace kxnet {
namespace {

// Handle values only grow, so entries appended in turn stay sorted by value: a look-up is a
// binary search over a few contiguous entries, and registering reuses the room of closed ones.
struct HandleTable {
  struct Entry {
    uintptr_t value;
    std::shared_ptr<Handle> object;
  };
  std::mutex mutex;
  std::vector<Entry> objects;
  // Starts above 0, so a null handle is never found; values run 0x1000, 0x1008 and so on.
  uintptr_t next = 0x1000;

  std::vector<Entry>::iterator Find(HINTERNET handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    auto found = std::lower_bound(objects.begin(), objects.end(), value,
                                  [](const Entry& entry, uintptr_t wanted) { return entry.value < wanted; });
    return found != objects.end() && found->value == value ? found : objects.end();
  }
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor
  return *table;
}

}  // namespace

// Only the parent's mutex is taken, so no other thread may be using this object yet. Raising the
// counter tells readers that their copy of the time-outs is stale.
void Handle::InheritFrom(Handle& parent) {
  std::lock_guard lock(parent.mutex);
  context = parent.context;
  callback = parent.callback;
  callback_flags = parent.callback_flags;
  timeouts = parent.timeouts;
  ++timeout_changes;
}

void Handle::Notify(DWORD status, void* information, DWORD length) {
  WINHTTP_STATUS_CALLBACK target;
  DWORD_PTR value;
  {
    // Callback and context are copied as a pair; the lock is gone before the call, so the callback
    // may take this mutex itself.
    std::lock_guard lock(mutex);
    if (!callback || context == 0 || (callback_flags & status) == 0) return;
    target = callback;
    value = context;
  }
  try {
    target(id, value, status, information, length);
  } catch (...) {
    // The callback's own failure must not unwind through the transfer.
  }
}

HINTERNET RegisterHandle(const std::shared_ptr<Handle>& object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  uintptr_t value = table.next;
  table.next += 8;
  object->id = reinterpret_cast<HINTERNET>(value);
  // The value is drawn and appended under one lock, which keeps the entries sorted as Find needs.
  table.objects.push_back({value, object});
  return object->id;
}

std::shared_ptr<Handle> FindHandle(HINTERNET handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.Find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->object;
}

template <class T>
std::shared_ptr<T> FindHandleOf(HINTERNET handle, DWORD type) {
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return nullptr;
  if (object->type != type) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  // The cast checks nothing at run time; the type test above stands in for it.
  return std::static_pointer_cast<T>(object);
}
template std::shared_ptr<Session> FindHandleOf<Session>(HINTERNET, DWORD);
template std::shared_ptr<Connection> FindHandleOf<Connection>(HINTERNET, DWORD);
template std::shared_ptr<Request> FindHandleOf<Request>(HINTERNET, DWORD);

std::shared_ptr<Handle> UnregisterHandle(HINTERNET handle) {
  HandleTable& table = Table();
  std::shared_ptr<Handle> object;
  {
    std::lock_guard lock(table.mutex);
    auto found = table.Find(handle);
    if (found == table.objects.end()) return nullptr;
    // Moved out, so that a last reference is dropped after the table's lock is released, not under
    // it.
    object = std::move(found->object);
    table.objects.erase(found);
  }
  return object;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace kxnet
