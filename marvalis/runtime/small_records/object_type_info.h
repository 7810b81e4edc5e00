// CObjectTypeInfo: what the object-type registry keeps per entity type. The registry (metadata)
// gives the values; this record only stores them. A null name is stored empty.
#pragma once

#include "kx/guid.h"
#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CObjectTypeInfo {
 public:
  CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName, LONG typeValue,
                  LONG flags, REFCLSID clsid, const WCHAR* idFieldName, const WCHAR* versionStampFieldName,
                  LONG extraValue, const WCHAR* subtypeFieldName, bool hasSubtype);
  // The second form also sets the further flag.
  CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName, LONG typeValue,
                  LONG flags, REFCLSID clsid, const WCHAR* idFieldName, const WCHAR* versionStampFieldName,
                  LONG extraValue, const WCHAR* subtypeFieldName, bool hasSubtype, bool extraFlag);

  LONG m_entityType;
  CBstr m_tableName;
  CBstr m_attachmentFieldName;
  LONG m_typeValue;  // given per type
  LONG m_flags;      // 3 in every registration
  CLSID m_clsid;     // the entity's coclass
  CBstr m_idFieldName;
  CBstr m_versionStampFieldName;
  LONG m_extraValue;  // 0 or 3
  CBstr m_subtypeFieldName;
  bool m_hasSubtype;
  bool m_extraFlag = false;
};
