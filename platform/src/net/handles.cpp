#include "handles.h"

#include <unordered_map>

#include "kx/lasterror.h"
#include "session.h"
#include "connection.h"
#include "request.h"

namespace kxnet {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Handle>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor
  return *table;
}

}  // namespace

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
  table.objects.emplace(value, object);
  return object->id;
}

std::shared_ptr<Handle> FindHandle(HINTERNET handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

template <class T>
std::shared_ptr<T> FindHandleOf(HINTERNET handle, DWORD type) {
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return nullptr;
  if (object->type != type) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}
template std::shared_ptr<Session> FindHandleOf<Session>(HINTERNET, DWORD);
template std::shared_ptr<Connection> FindHandleOf<Connection>(HINTERNET, DWORD);
template std::shared_ptr<Request> FindHandleOf<Request>(HINTERNET, DWORD);

std::shared_ptr<Handle> UnregisterHandle(HINTERNET handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end()) return nullptr;
  std::shared_ptr<Handle> object = std::move(found->second);
  table.objects.erase(found);
  return object;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace kxnet
