// CObjectTypeInfo: what the object-type registry keeps per entity type. The registry (metadata)
// gives the values; this record only stores them. A null name is stored empty.
#pragma once

#include "kx/guid.h"
#include "kx/types.h"
#include "kx/variant.h"
#include "runtime/strings/cbstr.h"

class CObjectTypeInfo {
 public:
  CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName, LONG fetchRange,
                  LONG level, REFCLSID clsid, const WCHAR* idFieldName, const WCHAR* versionStampFieldName,
                  LONG factoryKind, const WCHAR* subtypeFieldName, bool hasSubtype);
  // The second form also sets the owner-check flag and the id kind.
  CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName, LONG fetchRange,
                  LONG level, REFCLSID clsid, const WCHAR* idFieldName, const WCHAR* versionStampFieldName,
                  LONG factoryKind, const WCHAR* subtypeFieldName, bool hasSubtype, bool ownerCheck,
                  VARTYPE idKind = VT_I4);

  LONG entityType_;
  CBstr tableName_;
  CBstr attachmentFieldName_;  // the column that tells whether a row has attachments
  LONG fetchRange_;            // how many items a list of the type fetches at a time
  LONG level_;                 // 3 in every registration; stored and handed out, not interpreted
  CLSID clsid_;                // the entity's coclass
  CBstr idFieldName_;
  CBstr versionStampFieldName_;
  LONG factoryKind_;  // 0/1 field entities (1: tests), 2 simple key, 3 owner dependent, 4 child, 5 tree
  CBstr subtypeFieldName_;
  bool hasSubtype_;  // the subtype column names real subtypes
  // Adding or changing an entity of the type needs its owner's permission check (kind 3 only).
  bool ownerCheck_ = false;
  // VT_I4 for numeric ids (every built-in type), VT_BSTR for text ids.
  VARTYPE idKind_ = VT_I4;
  // A stored entity may change its subtype. Set exactly when hasSubtype_ is clear: a real subtype
  // decides the entity's fields, so it stays; a subtype column without real subtypes may change.
  bool subtypeChangeable_;
};
