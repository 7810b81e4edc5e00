// The object-type registry as the server link's factory getters ask it: the descriptor of an
// entity type by type code, by table name and by class id. The registry belongs to a higher layer
// (the metadata), which installs the lookup; until it does, nothing is found, and the getters
// answer E_NOTIMPL as for an unknown type.
//
// Descriptors live until the registry is destroyed (module unload), so a found pointer stays valid.
#pragma once

#include "kx/guid.h"
#include "kx/windows.h"

class CObjectTypeInfo;

namespace Global {

struct ObjectTypeLookup {
  const CObjectTypeInfo* (*byTypeCode)(LONG typeCode);
  const CObjectTypeInfo* (*byTableName)(const WCHAR* tableName);  // exact, case-sensitive
  const CObjectTypeInfo* (*byClsid)(REFCLSID clsid);              // extension types only
};

// Installs the lookup (null removes it); the object must outlive its installation. Returns the
// one installed before.
const ObjectTypeLookup* SetObjectTypeLookup(const ObjectTypeLookup* lookup);

// The descriptor, or null when the key is unknown or no lookup is installed.
const CObjectTypeInfo* FindObjectTypeByCode(LONG typeCode);
const CObjectTypeInfo* FindObjectTypeByTable(const WCHAR* tableName);
const CObjectTypeInfo* FindObjectTypeByClsid(REFCLSID clsid);

}  // namespace Global
