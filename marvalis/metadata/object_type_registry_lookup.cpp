/*
 * Three captureless functions sit behind one constant table of function pointers; every call
 * fetches the registry anew through Lookup instead of keeping a reference, so a registry that is
 * destroyed and made again is picked up without installing the table again.
 */
#include "metadata/object_type_registry_lookup.h"

#include "metadata/object_type_manager.h"

namespace Global {

namespace {

// GetObjectTypeManager raises while no registry exists; a lookup then finds nothing.
template <class Find>
const CObjectTypeInfo* Lookup(Find find) {
  try {
    return find(GetObjectTypeManager());
  } catch (...) {
    // The catch takes every exception, so a caller can't tell a failed lookup from an unknown key.
    return nullptr;
  }
}

const CObjectTypeInfo* ByTypeCode(LONG typeCode) {
  return Lookup([&](const CObjectTypeManager& registry) { return registry.FindByTypeCode(typeCode); });
}

const CObjectTypeInfo* ByTableName(const WCHAR* tableName) {
  return Lookup([&](const CObjectTypeManager& registry) { return registry.FindByTableName(tableName); });
}

const CObjectTypeInfo* ByClsid(REFCLSID clsid) {
  return Lookup([&](const CObjectTypeManager& registry) { return registry.FindByClsid(clsid); });
}

constexpr ObjectTypeLookup kRegistryLookup = {&ByTypeCode, &ByTableName, &ByClsid};

}  // namespace

const ObjectTypeLookup& ObjectTypeRegistryLookup() { return kRegistryLookup; }

}  // namespace Global
