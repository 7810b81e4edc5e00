// The string tables that modules register for LoadStringW.
#include "kx/stringtable.h"

#include <map>
#include <mutex>

#include "kx/lasterror.h"

namespace {

// Keeps each module's texts by id, and copies them out or lends pointers to them on request. The
// mutex covers the maps but not the texts, which LoadStringW reads after letting go, so they must
// stay valid while a lookup may be using them.
std::mutex g_lock;
// module -> id -> text (texts are the modules' static data)
std::map<HINSTANCE, std::map<UINT, const char16_t*>>& Tables() {
  static auto* tables = new std::map<HINSTANCE, std::map<UINT, const char16_t*>>();  // outlives static destruction
  return *tables;
}

}  // namespace

void KxRegisterStringTable(HINSTANCE module, const KxStringResource* entries, size_t count) {
  if (!entries) return;
  std::lock_guard<std::mutex> lock(g_lock);
  auto& table = Tables()[module];
  // Registering an id again replaces its text and leaves the module's other ids alone.
  for (size_t i = 0; i < count; ++i)
    if (entries[i].text) table[entries[i].id] = entries[i].text;
}

void KxUnregisterStringTable(HINSTANCE module) {
  std::lock_guard<std::mutex> lock(g_lock);
  Tables().erase(module);
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max) {
  if (!buffer || max < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!module) module = KxModuleOf(nullptr);
  const char16_t* text = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto table = Tables().find(module);
    if (table != Tables().end()) {
      auto entry = table->second.find(id);
      if (entry != table->second.end()) text = entry->second;
    }
  }
  if (!text) {
    if (max > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  int length = 0;
  while (text[length]) ++length;
  // With max 0 the buffer receives a pointer to the stored text, so it must have room for a
  // pointer.
  if (max == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text;
    return length;
  }
  // "hello" with max 4 copies "hel" and the terminator, and returns 3.
  int copied = length < max - 1 ? length : max - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = text[i];
  buffer[copied] = 0;
  return copied;
}
