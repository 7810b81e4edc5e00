/*
 * Keeps a process-wide table that gives each clipboard format name a numeric id and turns ids back
 * into names. An id is the first registered id plus the name's index in a vector, so the order of
 * registration decides it. Entries are not removed or moved to another index, which keeps an id
 * valid once given. Both functions take the same lock and report failure as 0 with a last error.
 */
#include "kx/clipboard_format.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "kx/lasterror.h"
#include "kx/text.h"

namespace {

// Ids must stay within 16 bits: from 0xC000 to 0xFFFF there is room for 0x4000 names.
constexpr size_t kMaxFormats = 0x10000u - KX_FIRST_REGISTERED_CLIPBOARD_FORMAT;

struct Formats {
  std::mutex lock;
  std::vector<std::u16string> names;  // the name of id 0xC000 + i at i
};

Formats& TheFormats() {
  static Formats* formats = new Formats;  // outlives static destruction: modules may register late
  return *formats;
}

// Atom names match letter by letter without regard to case, not by linguistic order.
bool SameName(const std::u16string& registered, LPCWSTR name) {
  size_t i = 0;
  for (; i < registered.size(); ++i) {
    if (!name[i] || KxCharUpper(registered[i]) != KxCharUpper(name[i])) return false;
  }
  return name[i] == 0;
}

}  // namespace

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !*name || lstrlenW(name) > KX_MAX_CLIPBOARD_FORMAT_NAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Formats& formats = TheFormats();
  std::lock_guard guard(formats.lock);
  for (size_t i = 0; i < formats.names.size(); ++i) {
    // A name that differs only in case gets the existing id, and the table keeps the spelling
    // registered first.
    if (SameName(formats.names[i], name)) return static_cast<UINT>(KX_FIRST_REGISTERED_CLIPBOARD_FORMAT + i);
  }
  if (formats.names.size() >= kMaxFormats) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  formats.names.emplace_back(name);
  return static_cast<UINT>(KX_FIRST_REGISTERED_CLIPBOARD_FORMAT + formats.names.size() - 1);
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int max_count) {
  if (!name || max_count < 1 || format < KX_FIRST_REGISTERED_CLIPBOARD_FORMAT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Formats& formats = TheFormats();
  std::lock_guard guard(formats.lock);
  const size_t index = format - KX_FIRST_REGISTERED_CLIPBOARD_FORMAT;
  if (index >= formats.names.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string& registered = formats.names[index];
  // Leaves one unit for the terminator: with max_count 4 the name "Sample" comes back as "Sam" and
  // the result is 3.
  const size_t count = std::min(registered.size(), static_cast<size_t>(max_count - 1));
  registered.copy(name, count);
  name[count] = 0;
  return static_cast<int>(count);
}
