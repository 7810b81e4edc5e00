#include "runtime/small_records/object_type_info.h"

namespace {

// The counted copy of a name; never the string-table load CBstr gives a small pointer value.
CBstr Name(const WCHAR* text) { return text ? CBstr(text, lstrlenW(text)) : CBstr(); }

}  // namespace

CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG typeValue, LONG flags, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG extraValue,
                                 const WCHAR* subtypeFieldName, bool hasSubtype)
    : m_entityType(entityType),
      m_tableName(Name(tableName)),
      m_attachmentFieldName(Name(attachmentFieldName)),
      m_typeValue(typeValue),
      m_flags(flags),
      m_clsid(clsid),
      m_idFieldName(Name(idFieldName)),
      m_versionStampFieldName(Name(versionStampFieldName)),
      m_extraValue(extraValue),
      m_subtypeFieldName(Name(subtypeFieldName)),
      m_hasSubtype(hasSubtype) {}

CObjectTypeInfo::CObjectTypeInfo(LONG entityType, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                 LONG typeValue, LONG flags, REFCLSID clsid, const WCHAR* idFieldName,
                                 const WCHAR* versionStampFieldName, LONG extraValue,
                                 const WCHAR* subtypeFieldName, bool hasSubtype, bool extraFlag)
    : CObjectTypeInfo(entityType, tableName, attachmentFieldName, typeValue, flags, clsid, idFieldName,
                      versionStampFieldName, extraValue, subtypeFieldName, hasSubtype) {
  m_extraFlag = extraFlag;
}
