/*
 * Hands out thread-local slots by index at run time. One table under a mutex records which slots
 * are taken and their current generation, and each thread has its own array of values tagged with
 * a generation. Reads and writes first fetch the slot's generation under the lock, then touch the
 * calling thread's array without it.
 */
#include <mutex>
#include <vector>

#include "kx/thread.h"
#include "last_error.h"

namespace {

constexpr DWORD kSlotCount = 1088;

// Each slot carries a generation; a value stored under an older generation reads as null,
// so TlsFree clears the slot in every thread without visiting them.
struct SlotTable {
  std::mutex mutex;
  bool used[kSlotCount] = {};
  uint64_t generation[kSlotCount] = {};
};

// Allocated once and not destroyed, so threads still running at process exit can use it.
SlotTable& Slots() {
  static auto* slots = new SlotTable;
  return *slots;
}

struct ThreadValue {
  uint64_t generation = 0;
  void* value = nullptr;
};

thread_local ThreadValue t_values[kSlotCount];

bool CurrentGeneration(DWORD index, uint64_t* generation) {
  if (index >= kSlotCount) return false;
  SlotTable& slots = Slots();
  std::lock_guard lock(slots.mutex);
  if (!slots.used[index]) return false;
  *generation = slots.generation[index];
  return true;
}

}  // namespace

DWORD TlsAlloc() {
  SlotTable& slots = Slots();
  std::lock_guard lock(slots.mutex);
  for (DWORD i = 0; i < kSlotCount; ++i) {
    if (!slots.used[i]) {
      slots.used[i] = true;
      // Raised before the slot is first used, so a live slot has at least generation 1 and a
      // thread's untouched entry, with 0, reads as null.
      ++slots.generation[i];
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  SlotTable& slots = Slots();
  std::lock_guard lock(slots.mutex);
  if (index >= kSlotCount || !slots.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  slots.used[index] = false;
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  uint64_t generation = 0;
  if (!CurrentGeneration(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Null can also be a stored value; the cleared error lets a caller tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return t_values[index].generation == generation ? t_values[index].value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  uint64_t generation = 0;
  if (!CurrentGeneration(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_values[index] = ThreadValue{generation, value};
  return TRUE;
}
