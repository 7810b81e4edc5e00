/*
 * Forwards object type lookups to a replaceable table of functions, and answers null while no
 * table or no matching function is set.
 */
#include "connection/object_type_lookup.h"

#include <atomic>

namespace Global {

namespace {

constinit std::atomic<const ObjectTypeLookup*> g_lookup{nullptr};

}  // namespace

// Returns the previous table so it can be restored; only the pointer is kept, so the table must
// outlive its use.
const ObjectTypeLookup* SetObjectTypeLookup(const ObjectTypeLookup* lookup) { return g_lookup.exchange(lookup); }

const CObjectTypeInfo* FindObjectTypeByCode(LONG typeCode) {
  // Loaded once, so the check and the call use the same table.
  const ObjectTypeLookup* lookup = g_lookup.load();
  return lookup && lookup->byTypeCode ? lookup->byTypeCode(typeCode) : nullptr;
}

const CObjectTypeInfo* FindObjectTypeByTable(const WCHAR* tableName) {
  const ObjectTypeLookup* lookup = g_lookup.load();
  return lookup && lookup->byTableName && tableName ? lookup->byTableName(tableName) : nullptr;
}

const CObjectTypeInfo* FindObjectTypeByClsid(REFCLSID clsid) {
  const ObjectTypeLookup* lookup = g_lookup.load();
  return lookup && lookup->byClsid ? lookup->byClsid(clsid) : nullptr;
}

}  // namespace Global
