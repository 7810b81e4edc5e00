#include "runtime/small_records/object_type_info.h"

namespace {

// The counted copy of a name; never the string-table load CBstr gives a small pointer value.
CBstr Name(const WCHAR* text) { return text ? CBstr(text, lstrlenW(text)) : CBstr(); }

}  // namespace

CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG typeValue, LONG flags, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG extraValue,
                                 const WCHAR* subtypeFieldName, bool hasSubtype)
    : entityType_(entityType),
      tableName_(Name(tableName)),
      attachmentFieldName_(Name(attachmentFieldName)),
      typeValue_(typeValue),
      flags_(flags),
      clsid_(clsid),
      idFieldName_(Name(idFieldName)),
      versionStampFieldName_(Name(versionStampFieldName)),
      extraValue_(extraValue),
      subtypeFieldName_(Name(subtypeFieldName)),
      hasSubtype_(hasSubtype) {}

CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG typeValue, LONG flags, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG extraValue,
                                 const WCHAR* subtypeFieldName, bool hasSubtype, bool extraFlag)
    : CObjectTypeInfo(entityType, tableName, attachmentFieldName, typeValue, flags, clsid, idFieldName,
                      versionStampFieldName, extraValue, subtypeFieldName, hasSubtype) {
  extraFlag_ = extraFlag;
}
