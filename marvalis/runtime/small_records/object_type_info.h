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

  LONG entityType_;
  CBstr tableName_;
  CBstr attachmentFieldName_;
  LONG typeValue_;  // given per type
  LONG flags_;      // 3 in every registration
  CLSID clsid_;     // the entity's coclass
  CBstr idFieldName_;
  CBstr versionStampFieldName_;
  LONG extraValue_;  // 0 or 3
  CBstr subtypeFieldName_;
  bool hasSubtype_;
  bool extraFlag_ = false;
};
