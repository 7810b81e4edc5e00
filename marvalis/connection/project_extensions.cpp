/*
 * Keeps providers in a map by exact name, and system-fields extensions both in one flat list and
 * in a map by table name. Adding an extension fills the list and the map together, while a query
 * for one table reads the map alone. Clear resets all of it, so the object can be filled again.
 */
#include "connection/project_extensions.h"

#include <algorithm>

void CProjectExtensions::Clear() {
  providers_.clear();
  byTable_.clear();
  systemFields_.clear();
  loaded_ = false;
}

// A known name keeps its map node, so a pointer from an earlier FindProvider then shows the new
// objects.
void CProjectExtensions::AddProvider(const CBstr& name, IDispatch* data, IUnknown* provider) {
  Provider& entry = providers_[name];
  entry.data = data;
  entry.object = provider;
}

const CProjectExtensions::Provider* CProjectExtensions::FindProvider(const CBstr& name) const {
  auto found = providers_.find(name);
  return found == providers_.end() ? nullptr : &found->second;
}

CProjectExtensions::ExtensionList CProjectExtensions::ProviderObjects() const {
  ExtensionList objects;
  for (const auto& [name, provider] : providers_) objects.push_back(provider.object);
  return objects;
}

void CProjectExtensions::AddSystemFieldsExtension(IUnknown* extension, const std::vector<CBstr>& tableNames) {
  if (!extension) return;
  systemFields_.push_back(CComPtr<IUnknown>(extension));
  for (const CBstr& table : tableNames) {
    ExtensionList& filed = byTable_[table];
    // Raw pointers are compared; no QueryInterface establishes identity.
    bool present = std::any_of(filed.begin(), filed.end(),
                               [&](const CComPtr<IUnknown>& held) { return held.get() == extension; });
    if (!present) filed.push_back(CComPtr<IUnknown>(extension));
  }
}

CProjectExtensions::ExtensionList CProjectExtensions::SystemFieldsExtensionsOf(const CBstr& tableName) const {
  auto found = byTable_.find(tableName);
  return found == byTable_.end() ? ExtensionList() : found->second;
}
