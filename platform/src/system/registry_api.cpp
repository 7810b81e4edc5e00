/*
 * Serves registry calls by turning a key handle into a list of locations, each a hive and a path,
 * and walking them in the hive trees at the time of the call. Reads resolve the locations that
 * exist and merge them, the first one winning; writes pick one location and edit its hive through
 * ChangeHive. The handle table and the overrides are shared by all threads, so entry points take
 * RegistryMutex before touching them, and the helpers expect it to be held already. A handle
 * stores paths, not tree pointers, so it can outlive its key and then reports ERROR_KEY_DELETED.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "fold_case.h"
#include "kx/environment.h"
#include "kx/hresult.h"
#include "kx/registry.h"
#include "registry_store.h"
#include "root_state.h"
#include "time_convert.h"

namespace kx::sys {
namespace {

// Applies to one path component, in UTF-16 units; the length of a whole path is not limited here.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

struct Location {
  HiveId hive;
  std::vector<std::u16string> path;
};

// An open key: the locations it reads from in priority order (two for the merged classes
// view, one otherwise) and the access it was opened with.
struct KeyHandle {
  std::vector<Location> views;
  REGSAM access = KEY_ALL_ACCESS;
};

// Both pointers are borrowed: `where` points into the views vector that was resolved and `key`
// into a hive tree. That vector must therefore outlive the result, and neither pointer may be kept
// after the mutex is released.
struct Resolved {
  const Location* where;
  RegistryKey* key;
};

struct HandleState {
  std::unordered_map<uintptr_t, KeyHandle> open;
  uintptr_t next = 0x10000;
  std::map<uintptr_t, std::vector<Location>> overrides;  // by predefined key
};

// Created on first use and never deleted, so calls made from static destructors at exit still find
// the table.
HandleState& Handles() {
  static auto* state = new HandleState;
  return *state;
}

uintptr_t Raw(HKEY key) { return reinterpret_cast<uintptr_t>(key); }

// The user's side comes first because the order is the priority: the first location to hold a
// value wins. Anything that is not the classes or current-user key maps to the machine hive, so
// callers test IsPredefined first.
std::vector<Location> DefaultViews(HKEY predefined) {
  const std::vector<std::u16string> classes{u"Software", u"Classes"};
  if (predefined == HKEY_CLASSES_ROOT)
    return {Location{HiveId::kCurrentUser, classes}, Location{HiveId::kLocalMachine, classes}};
  if (predefined == HKEY_CURRENT_USER) return {Location{HiveId::kCurrentUser, {}}};
  return {Location{HiveId::kLocalMachine, {}}};
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Predefined keys have no entry in the table, so their handle is built in the caller's slot, which
// must live as long as the returned pointer. For other keys the result points into the table and
// holds until that handle is closed. Null means an unknown handle.
const KeyHandle* Find(HKEY key, KeyHandle* predefined_slot) {
  HandleState& state = Handles();
  if (IsPredefined(key)) {
    auto overridden = state.overrides.find(Raw(key));
    // An override is looked up at each use of the predefined key. Keys opened earlier keep the
    // locations they were opened with.
    predefined_slot->views = overridden != state.overrides.end() ? overridden->second : DefaultViews(key);
    predefined_slot->access = KEY_ALL_ACCESS;
    return predefined_slot;
  }
  auto found = state.open.find(Raw(key));
  return found == state.open.end() ? nullptr : &found->second;
}

HKEY Insert(KeyHandle handle) {
  HandleState& state = Handles();
  uintptr_t value = state.next;
  // Values step upward from 0x10000 and are not recycled on close, so a stale handle fails the
  // lookup instead of reaching a key opened later.
  state.next += 4;
  state.open.emplace(value, std::move(handle));
  return reinterpret_cast<HKEY>(value);
}

// Adds the components of a path to `parts`; a null path adds none and so names the key itself.
// Empty components are skipped: for A\\B with two separators, the ranges are 0-1, 2-2 and 3-4,
// which gives A and B. A leading backslash is refused.
LONG SplitPath(LPCWSTR sub_key, std::vector<std::u16string>* parts) {
  if (!sub_key) return ERROR_SUCCESS;
  std::u16string_view text(sub_key);
  if (!text.empty() && text[0] == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  // The test is <= so that a final component ending at the text's end is handled; start then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) {
      if (end - start > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
      parts->emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Extends every location by the same parts, so a subkey of a merged key is itself merged, in the
// same priority order.
std::vector<Location> Append(const std::vector<Location>& views, const std::vector<std::u16string>& parts) {
  std::vector<Location> result = views;
  for (Location& view : result) view.path.insert(view.path.end(), parts.begin(), parts.end());
  return result;
}

// Follows the first `count` components and gives null as soon as one is missing. RemoveKey passes
// one less than the path's length to stop at the parent.
RegistryKey* Walk(RegistryKey* key, const std::vector<std::u16string>& path, size_t count) {
  for (size_t i = 0; key && i < count; ++i) key = key->FindSubkey(path[i]);
  return key;
}

// The locations that exist, in priority order.
LONG Resolve(const std::vector<Location>& views, std::vector<Resolved>* found) {
  // A location whose key is missing is skipped, so success with an empty `found` means the key
  // exists nowhere. A hive that can't be read fails the whole call, even if an earlier location
  // was found.
  for (const Location& view : views) {
    LONG error = ERROR_SUCCESS;
    RegistryKey* root = ReadHive(view.hive, &error);
    if (!root) return error;
    if (RegistryKey* key = Walk(root, view.path, view.path.size())) found->push_back(Resolved{&view, key});
  }
  return ERROR_SUCCESS;
}

// One matching bit is enough, so `needed` should be a single right. The generic write, generic all
// and maximum-allowed bits pass for whatever right is asked.
bool Allows(REGSAM access, REGSAM needed) {
  return (access & (needed | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED)) != 0;
}

// Runs `change` on the key at `where` in the newest tree of its hive.
LONG ChangeKey(const Location& where, const std::function<LONG(RegistryKey& key, bool* changed)>& change) {
  return ChangeHive(where.hive, [&](RegistryKey& root, bool* changed) -> LONG {
    // Walks again from the root handed in by ChangeHive instead of reusing a pointer from Resolve,
    // since that one belongs to the tree that was read, and an edit there could miss the tree
    // being changed.
    RegistryKey* key = Walk(&root, where.path, where.path.size());
    if (!key) return ERROR_KEY_DELETED;
    return change(*key, changed);
  });
}

// The merged listing of a key's values: the first location's, then names not yet seen.
std::vector<const RegistryValue*> MergedValues(const std::vector<Resolved>& found) {
  // Names are compared without regard to case: if the user's key holds Path and the machine's
  // holds PATH and Size, the listing is Path, Size. The pointers refer into the hive trees.
  std::vector<const RegistryValue*> values;
  for (const Resolved& r : found)
    for (const RegistryValue& value : r.key->values)
      if (std::none_of(values.begin(), values.end(), [&](auto* seen) { return EqualsNoCase(seen->name, value.name); }))
        values.push_back(&value);
  return values;
}

// The map is keyed by folded name, and emplace keeps an existing entry, so a subkey present in
// both locations appears once with the first location's spelling and time. It also fixes the order
// in which indexes are handed out.
std::vector<const RegistryKey*> MergedSubkeys(const std::vector<Resolved>& found) {
  std::map<std::u16string, const RegistryKey*> merged;
  for (const Resolved& r : found)
    for (const auto& [folded, child] : r.key->subkeys) merged.emplace(folded, child.get());
  std::vector<const RegistryKey*> result;
  for (const auto& entry : merged) result.push_back(entry.second);
  return result;
}

// A null name asks for the value with the empty name, the key's default value.
const RegistryValue* MergedValue(const std::vector<Resolved>& found, LPCWSTR name) {
  const std::u16string_view wanted = name ? name : u"";
  for (const Resolved& r : found)
    if (const RegistryValue* value = r.key->FindValue(wanted)) return value;
  return nullptr;
}

// Opens the key's locations; ERROR_KEY_DELETED when none exists any more.
LONG Existing(HKEY key, KeyHandle* slot, const KeyHandle** handle, std::vector<Resolved>* found) {
  *handle = Find(key, slot);
  // On success `*handle` may point at `slot`, and `found` points into the handle's views, so the
  // caller must keep both slot and handle alive while using them.
  if (!*handle) return ERROR_INVALID_HANDLE;
  LONG error = Resolve((*handle)->views, found);
  if (error != ERROR_SUCCESS) return error;
  return found->empty() ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// On entry `*chars` counts the terminator, on return it does not: a three-character name needs at
// least 4 and reports 3. When the buffer is too small, neither it nor `*chars` is changed.
LONG CopyName(std::u16string_view name, LPWSTR buffer, LPDWORD chars) {
  if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * 2);
  buffer[name.size()] = u'\0';
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// With a null buffer this is a size query and succeeds. A buffer that is too small is left
// untouched, but `*bytes` gets the size needed: 4 bytes of data offered 2 sets it to 4 and returns
// ERROR_MORE_DATA.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD bytes) {
  if (!bytes) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  if (buffer) {
    if (*bytes < size) {
      *bytes = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(buffer, data.data(), size);
  }
  *bytes = size;
  return ERROR_SUCCESS;
}

}  // namespace

// Handles in the open table survive this. As they hold only paths, their next use resolves them
// again through ReadHive.
void ResetRegistryState() {
  std::lock_guard lock(RegistryMutex());
  ForgetHives();
  Handles().overrides.clear();
}

}  // namespace kx::sys

using namespace kx::sys;

// Find is enough for the parent: if it has been deleted, its subkeys don't resolve either and the
// caller gets ERROR_FILE_NOT_FOUND. The result is cleared first, so later failures leave a null
// handle.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string> parts;
  if (LONG error = SplitPath(sub_key, &parts)) return error;
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* parent = Find(key, &slot);
  if (!parent) return ERROR_INVALID_HANDLE;
  // The handle keeps all locations, including those where the key is absent now, so a key created
  // there later becomes visible through it.
  KeyHandle opened{Append(parent->views, parts), desired};
  std::vector<Resolved> found;
  if (LONG error = Resolve(opened.views, &found)) return error;
  if (found.empty()) return ERROR_FILE_NOT_FOUND;
  *result = Insert(std::move(opened));
  return ERROR_SUCCESS;
}

// Opens the key if it exists in at least one location and creates it otherwise. The parent must
// still exist, unlike in RegOpenKeyExW, because a key deleted under an open handle must not come
// back as a side effect of creating a child.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM desired, const LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string> parts;
  if (LONG error = SplitPath(sub_key, &parts)) return error;
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* parent = nullptr;
  std::vector<Resolved> parents;
  if (LONG error = Existing(key, &slot, &parent, &parents)) return error;
  KeyHandle opened{Append(parent->views, parts), desired};
  std::vector<Resolved> found;
  if (LONG error = Resolve(opened.views, &found)) return error;
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  if (found.empty()) {
    // The right is checked only when something must be created; opening an existing key through
    // this call doesn't need it on the parent.
    if (!Allows(parent->access, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // New keys go to the last location: the machine's side of the merged classes view, with
    // any parent that exists only on the user's side created there as well.
    const Location& target = opened.views.back();
    const uint64_t now = CurrentFileTime();
    LONG error = ChangeHive(target.hive, [&](RegistryKey& root, bool* changed) -> LONG {
      RegistryKey* current = &root;
      // Walks from the hive root and fills in whatever is missing. Only new keys and the parent
      // that gains a child get the new time; components that already exist are passed through
      // unchanged.
      for (const std::u16string& part : target.path) {
        auto& child = current->subkeys[FoldCase(part)];
        if (!child) {
          child = std::make_unique<RegistryKey>();
          child->name = part;
          child->last_write = now;
          current->last_write = now;
          *changed = true;
        }
        current = child.get();
      }
      return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return error;
    outcome = REG_CREATED_NEW_KEY;
  }
  if (disposition) *disposition = outcome;
  *result = Insert(std::move(opened));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined keys were never inserted in the table, so there is nothing to release, and closing
  // one leaves it usable.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  std::lock_guard lock(RegistryMutex());
  return Handles().open.erase(Raw(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD data_bytes) {
  if (data && !data_bytes) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  const RegistryValue* value = MergedValue(found, value_name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  // Set before the data is copied, so a caller whose buffer is too small still learns the type.
  if (type) *type = value->type;
  return CopyData(value->data, data, data_bytes);
}

// Writes to the first location where the key exists. In the classes view that is the user's side
// if the key is there, whereas RegCreateKeyExW puts new keys on the machine's side.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD data_bytes) {
  if (!data && data_bytes) return ERROR_NOACCESS;
  const std::u16string name = value_name ? value_name : u"";
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  if (!Allows(handle->access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const uint64_t now = CurrentFileTime();
  return ChangeKey(*found.front().where, [&](RegistryKey& at, bool* changed) -> LONG {
    // An existing value is overwritten in place and so keeps its position in the listing and the
    // spelling of its name; a new one goes to the end.
    RegistryValue* value = at.FindValue(name);
    if (!value) {
      at.values.push_back(RegistryValue{name, 0, {}});
      value = &at.values.back();
    }
    value->type = type;
    value->data.assign(data, data + data_bytes);
    at.last_write = now;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  const std::u16string name = value_name ? value_name : u"";
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  if (!Allows(handle->access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Removes the value from the first location that holds it, and only there. If the machine's side
  // has a value of the same name, that one shows through afterwards.
  auto holder = std::find_if(found.begin(), found.end(), [&](const Resolved& r) { return r.key->FindValue(name); });
  if (holder == found.end()) return ERROR_FILE_NOT_FOUND;
  const uint64_t now = CurrentFileTime();
  return ChangeKey(*holder->where, [&](RegistryKey& at, bool* changed) -> LONG {
    auto value = std::find_if(at.values.begin(), at.values.end(),
                              [&](const RegistryValue& v) { return EqualsNoCase(v.name, name); });
    // Looked up again because the tree being changed need not be the one `found` was read from.
    if (value == at.values.end()) return ERROR_FILE_NOT_FOUND;
    at.values.erase(value);
    at.last_write = now;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

// Removes the key at `where` (never a hive root); with `whole_tree` false it must have no subkeys.
LONG RemoveKey(const Location& where, bool whole_tree) {
  // An empty path is a hive root, which has no parent to erase it from. It is reached, for
  // example, by RegDeleteKeyW on HKEY_CURRENT_USER with an empty subkey.
  if (where.path.empty()) return ERROR_ACCESS_DENIED;
  const uint64_t now = CurrentFileTime();
  return ChangeHive(where.hive, [&](RegistryKey& root, bool* changed) -> LONG {
    RegistryKey* parent = Walk(&root, where.path, where.path.size() - 1);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto child = parent->subkeys.find(FoldCase(where.path.back()));
    if (child == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    if (!whole_tree && !child->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // The parent owns its children, so erasing the entry frees the key with its values and
    // everything below it.
    parent->subkeys.erase(child);
    parent->last_write = now;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

// Finds the highest-priority location of a subkey, for deletion. The location is copied out
// because `targets` points into `views`, which ends with this function.
LONG FirstExisting(HKEY key, LPCWSTR sub_key, Location* where) {
  std::vector<std::u16string> parts;
  if (LONG error = SplitPath(sub_key, &parts)) return error;
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  const std::vector<Location> views = Append(handle->views, parts);
  std::vector<Resolved> targets;
  if (LONG error = Resolve(views, &targets)) return error;
  if (targets.empty()) return ERROR_FILE_NOT_FOUND;
  *where = *targets.front().where;
  return ERROR_SUCCESS;
}

}  // namespace

// A null subkey is refused, but an empty one names the key itself. In the merged classes view only
// the first location's key goes, so the machine's copy may still be listed.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(RegistryMutex());
  Location where;
  if (LONG error = FirstExisting(key, sub_key, &where)) return error;
  return RemoveKey(where, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
  std::lock_guard lock(RegistryMutex());
  Location where;
  if (LONG error = FirstExisting(key, sub_key, &where)) return error;
  // With a subkey, the key goes together with its tree. Without one, the key stays and only its
  // contents are cleared, so the caller's handle remains valid.
  if (sub_key && *sub_key) return RemoveKey(where, true);
  const uint64_t now = CurrentFileTime();
  return ChangeKey(where, [&](RegistryKey& at, bool* changed) -> LONG {
    *changed = !at.values.empty() || !at.subkeys.empty();
    at.values.clear();
    at.subkeys.clear();
    // A key that was already empty keeps its time, and the change is not reported to ChangeHive.
    if (*changed) at.last_write = now;
    return ERROR_SUCCESS;
  });
}

// The merged list is built afresh on each call, so keys created or deleted between calls shift the
// indexes. A caller that deletes while enumerating should go from the last index down or stay at
// index 0.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD, LPWSTR class_name,
                      LPDWORD class_chars, FILETIME* last_write) {
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  const auto subkeys = MergedSubkeys(found);
  if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryKey& child = *subkeys[index];
  if (LONG error = CopyName(child.name, name, name_chars)) return error;
  // Keys carry no class here, so an empty one is reported.
  if (class_name && class_chars && *class_chars) class_name[0] = u'\0';
  if (class_chars) *class_chars = 0;
  if (last_write) *last_write = ToFileTime(child.last_write);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD data_bytes) {
  if (data && !data_bytes) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  const auto values = MergedValues(found);
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = *values[index];
  // The name is copied first. If the data buffer then proves too small, `*name_chars` already
  // holds the name's length without terminator and must be set again before a retry.
  if (LONG error = CopyName(value.name, name, name_chars)) return error;
  if (type) *type = value.type;
  return CopyData(value.data, data, data_bytes);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR class_name, LPDWORD class_chars, LPDWORD, LPDWORD sub_keys,
                         LPDWORD max_sub_key_chars, LPDWORD max_class_chars, LPDWORD values,
                         LPDWORD max_value_name_chars, LPDWORD max_value_bytes, LPDWORD security_descriptor_bytes,
                         FILETIME* last_write) {
  std::lock_guard lock(RegistryMutex());
  KeyHandle slot;
  const KeyHandle* handle = nullptr;
  std::vector<Resolved> found;
  if (LONG error = Existing(key, &slot, &handle, &found)) return error;
  const auto subkeys = MergedSubkeys(found);
  const auto merged_values = MergedValues(found);
  // Lengths are in UTF-16 units without the terminator, so a caller adds one when sizing the name
  // buffers for the enumeration calls. Data sizes are in bytes.
  size_t longest_key = 0, longest_name = 0, largest = 0;
  for (auto* child : subkeys) longest_key = std::max(longest_key, child->name.size());
  for (auto* value : merged_values) {
    longest_name = std::max(longest_name, value->name.size());
    largest = std::max(largest, value->data.size());
  }
  uint64_t newest = 0;
  // A merged key reports the latest write time among its locations.
  for (const Resolved& r : found) newest = std::max(newest, r.key->last_write);
  if (class_name && class_chars && *class_chars) class_name[0] = u'\0';
  if (class_chars) *class_chars = 0;
  if (sub_keys) *sub_keys = static_cast<DWORD>(subkeys.size());
  if (max_sub_key_chars) *max_sub_key_chars = static_cast<DWORD>(longest_key);
  if (max_class_chars) *max_class_chars = 0;
  if (values) *values = static_cast<DWORD>(merged_values.size());
  if (max_value_name_chars) *max_value_name_chars = static_cast<DWORD>(longest_name);
  if (max_value_bytes) *max_value_bytes = static_cast<DWORD>(largest);
  if (security_descriptor_bytes) *security_descriptor_bytes = 0;
  if (last_write) *last_write = ToFileTime(newest);
  return ERROR_SUCCESS;
}

// Redirects a predefined key to the locations of another key; a null new key restores the default.
// As Find applies overrides, a predefined `new_key` contributes its current, possibly overridden,
// locations.
LSTATUS RegOverridePredefKey(HKEY predefined, HKEY new_key) {
  if (!IsPredefined(predefined)) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(RegistryMutex());
  HandleState& state = Handles();
  if (!new_key) {
    state.overrides.erase(Raw(predefined));
    return ERROR_SUCCESS;
  }
  KeyHandle slot;
  const KeyHandle* target = Find(new_key, &slot);
  if (!target) return ERROR_INVALID_HANDLE;
  std::vector<Location> views = target->views;  // copied: the caller may close new_key
  state.overrides[Raw(predefined)] = std::move(views);
  return ERROR_SUCCESS;
}

namespace {

// Types without a flag of their own give 0, which matches no restriction, so RegGetValueW refuses
// them.
DWORD RestrictionOf(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// Ends string data with the terminators a reader can rely on.
void Terminate(std::vector<BYTE>& data, DWORD type) {
  // Pads to whole UTF-16 units first. For REG_SZ, the bytes 41 00 42 become 41 00 42 00 and then
  // gain 00 00. Terminators already there are counted, so well-formed data is not lengthened.
  if (data.size() % 2) data.push_back(0);
  const size_t wanted = type == REG_MULTI_SZ ? 2 : 1;
  auto units_at_end = [&] {
    size_t count = 0;
    for (size_t i = data.size(); i >= 2 && count < wanted && data[i - 1] == 0 && data[i - 2] == 0; i -= 2) ++count;
    return count;
  };
  for (size_t have = units_at_end(); have < wanted; ++have) data.insert(data.end(), {0, 0});
}

}  // namespace

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD flags, LPDWORD type, void* data,
                     LPDWORD data_bytes) {
  if ((data && !data_bytes) || !(flags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  DWORD value_type = 0;
  std::vector<BYTE> bytes;
  LONG error = ERROR_SUCCESS;
  {
    // The value is copied out under the mutex, and the type checks, expansion and writes to the
    // caller's buffer run after it is released.
    std::lock_guard lock(RegistryMutex());
    std::vector<std::u16string> parts;
    KeyHandle slot;
    const KeyHandle* handle = nullptr;
    std::vector<Resolved> found;
    error = SplitPath(sub_key, &parts);
    if (!error) error = Existing(key, &slot, &handle, &found);
    if (!error) {
      // The first lookup only showed that the key behind the handle still exists. The list is
      // reused for the subkey's locations, so the handle's own entries must go first.
      found.clear();
      const auto views = Append(handle->views, parts);
      error = Resolve(views, &found);
      if (!error && found.empty()) error = ERROR_FILE_NOT_FOUND;
      const RegistryValue* value = error ? nullptr : MergedValue(found, value_name);
      if (!error && !value) error = ERROR_FILE_NOT_FOUND;
      if (value) {
        value_type = value->type;
        bytes = value->data;
      }
    }
  }
  if (!error) {
    const bool expand = value_type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND);
    // A value to be expanded is judged as REG_SZ, the type it will be returned as. With
    // RRF_NOEXPAND it is judged as REG_EXPAND_SZ.
    const DWORD restriction = expand ? RRF_RT_REG_SZ : RestrictionOf(value_type);
    // When the flags ask for a number but not for binary, binary data of the right size is
    // accepted: 4 bytes for a DWORD, 8 for a QWORD alone. The reported type stays REG_BINARY.
    if (value_type == REG_BINARY && !(flags & RRF_RT_REG_BINARY) && (flags & (RRF_RT_REG_DWORD | RRF_RT_REG_QWORD))) {
      const size_t wanted = (flags & RRF_RT_REG_DWORD) ? 4 : 8;
      if (bytes.size() != wanted) error = ERROR_DATATYPE_MISMATCH;
    } else if (!(restriction & flags)) {
      error = ERROR_UNSUPPORTED_TYPE;
    }
    if (!error && (value_type == REG_SZ || value_type == REG_EXPAND_SZ || value_type == REG_MULTI_SZ))
      Terminate(bytes, value_type);
    if (!error && expand) {
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      // Relies on Terminate having run. The first call only measures; its count includes the
      // terminator, so the bytes assigned below end with one. Text after an embedded null is
      // dropped, as c_str() is read up to the first.
      const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
      std::u16string expanded(needed, u'\0');
      ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
      bytes.assign(reinterpret_cast<const BYTE*>(expanded.data()),
                   reinterpret_cast<const BYTE*>(expanded.data()) + expanded.size() * 2);
      value_type = REG_SZ;
    }
  }
  if (!error) {
    if (type) *type = value_type;
    error = CopyData(bytes, static_cast<LPBYTE>(data), data_bytes);
  }
  // ERROR_MORE_DATA is left out because CopyData has then set `*data_bytes` to the size needed,
  // which is larger than the buffer. After other errors it still holds the caller's size.
  if (error && error != ERROR_MORE_DATA && (flags & RRF_ZEROONFAILURE) && data && data_bytes)
    std::memset(data, 0, *data_bytes);
  return error;
}
