// The data resources that modules register for FindResourceW and LoadResource.
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "kx/lasterror.h"
#include "kx/resource.h"

// What an HRSRC points at: a copy of the registered entry, kept until the process ends so that a
// handle found before its module unregistered never dangles.
struct KxResourceInfo {
  // Only the entry is copied. Its data pointer still refers to the bytes the module registered.
  KxDataResource entry;
};

namespace {

using Key = std::pair<WORD, UINT>;  // type, id

// The lock guards both containers; byModule points into the objects that kept owns.
struct Resources {
  std::mutex lock;
  std::map<HINSTANCE, std::map<Key, const KxResourceInfo*>> byModule;
  std::vector<std::unique_ptr<KxResourceInfo>> kept;  // every entry ever registered
};

Resources& TheResources() {
  static auto* resources = new Resources;  // outlives static destruction
  return *resources;
}

// Numeric names carry their number in the low 16 bits of the pointer, so callers check
// IS_INTRESOURCE first.
WORD NumberOf(LPCWSTR name) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)); }

}  // namespace

void KxRegisterDataResources(HINSTANCE module, const KxDataResource* entries, size_t count) {
  if (!entries) return;
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto& table = resources.byModule[module];
  for (size_t i = 0; i < count; ++i) {
    const KxDataResource& entry = entries[i];
    // Passes over entries without a numeric type and those that claim a size but have no data; the
    // rest are still registered.
    if (!entry.type || !IS_INTRESOURCE(entry.type) || (!entry.data && entry.size)) continue;
    // Each info is allocated by itself, so its address holds when the vector grows. Registering a
    // type and id again redirects later lookups, while handles to the earlier entry stay valid.
    resources.kept.push_back(std::make_unique<KxResourceInfo>(KxResourceInfo{entry}));
    table[{NumberOf(entry.type), entry.id}] = resources.kept.back().get();
  }
}

void KxUnregisterDataResources(HINSTANCE module) {
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  // Removes only the lookup table; the infos stay in kept, so handles already given out still
  // work.
  resources.byModule.erase(module);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!module) module = KxModuleOf(nullptr);
  if (!type || !IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto table = resources.byModule.find(module);
  if (table == resources.byModule.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const WORD wanted = NumberOf(type);
  auto entry = table->second.find({wanted, NumberOf(name)});
  if (entry != table->second.end()) return entry->second;
  // Tells a missing id from a missing type: if a module has only type 10 with id 5, asking for
  // type 10 and id 6 reports the name, and asking for type 11 reports the type.
  bool typeKnown = false;
  for (const auto& [key, info] : table->second) typeKnown = typeKnown || key.first == wanted;
  SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// Needs no lock, because an info is not changed after registration. The result points at the
// registered bytes themselves, so there is nothing to free.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<void*>(resource->entry.data);
}

// LoadResource already returns the address of the data, so locking has nothing left to do.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return resource->entry.size;
}
