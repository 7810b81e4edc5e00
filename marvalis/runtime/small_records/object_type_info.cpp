/*
 * Stores one entity type's registration values and takes its own copy of each name text. The
 * longer constructor delegates to the shorter one and then sets the two members that otherwise
 * keep their in-class defaults.
 */
#include "runtime/small_records/object_type_info.h"

namespace {

// The counted copy of a name; never the string-table load CBstr gives a small pointer value.
CBstr Name(const WCHAR* text) { return text ? CBstr(text, lstrlenW(text)) : CBstr(); }

}  // namespace

// The subtypeChangeable_ flag is not passed in but derived from the hasSubtype argument: true
// gives false, and false gives true. Code that changes hasSubtype_ later must change both to keep
// them opposite.
CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG fetchRange, LONG level, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG factoryKind,
                                 const WCHAR* subtypeFieldName, bool hasSubtype)
    : entityType_(entityType),
      tableName_(Name(tableName)),
      attachmentFieldName_(Name(attachmentFieldName)),
      fetchRange_(fetchRange),
      level_(level),
      clsid_(clsid),
      idFieldName_(Name(idFieldName)),
      versionStampFieldName_(Name(versionStampFieldName)),
      factoryKind_(factoryKind),
      subtypeFieldName_(Name(subtypeFieldName)),
      hasSubtype_(hasSubtype),
      subtypeChangeable_(!hasSubtype) {}

CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG fetchRange, LONG level, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG factoryKind,
                                 const WCHAR* subtypeFieldName, bool hasSubtype, bool ownerCheck,
                                 VARTYPE idKind)
    : CObjectTypeInfo(entityType, tableName, attachmentFieldName, fetchRange, level, clsid, idFieldName,
                      versionStampFieldName, factoryKind, subtypeFieldName, hasSubtype) {
  // A delegating constructor cannot initialize members itself, so these two are assigned once the
  // other constructor has finished.
  ownerCheck_ = ownerCheck;
  idKind_ = idKind;
}
