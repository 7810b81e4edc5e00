// An audit property: CAuditProperty (coclass AuditProperty, on the entity level of the
// entity-related items; its row in idl/marvalis/defects_rows.idl) over its data object
// CKxBaseAuditProperty (table AUDIT_PROPERTIES, type code 33): one field changed by an audited
// action, with its old and new value each kept in a text, a long and a date column.
#pragma once

#include "defects/audit/audit_data.h"
#include "defects/audit/audit_entity_members.h"
#include "defects_rows_classes.h"

class CKxBaseAuditProperty : public CKxBaseAuditEntity {
 public:
  explicit CKxBaseAuditProperty(const CObjectTypeInfo* type) : CKxBaseAuditEntity(type, Kind::kProperty) {}

  // The value of one side of the change: the text column; when that reads empty (VT_EMPTY or the
  // empty text) the long column; when that is empty too the date column, whatever it holds. E_POINTER for a null
  // out; a failing read is the answer.
  HRESULT GetChangeValue(bool newSide, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link);
};

class CAuditProperty
    : public CAuditEntityMembers<CAuditProperty, CKxBaseAuditProperty, KxImplements_AuditProperty<CAuditProperty>> {
 public:
  // ---- IAuditProperty ----
  HRESULT get_TableName(BSTR* value) override { return GetText("get_TableName", u"AP_TABLE_NAME", value); }
  HRESULT get_FieldName(BSTR* value) override { return GetText("get_FieldName", u"AP_FIELD_NAME", value); }
  HRESULT get_PropertyName(BSTR* value) override {
    return GetText("get_PropertyName", u"AP_PROPERTY_NAME", value);
  }
  HRESULT get_OldValue(VARIANT* value) override;
  HRESULT get_NewValue(VARIANT* value) override;
  HRESULT get_ActionID(LONG* value) override { return GetLong("get_ActionID", u"AP_ACTION_ID", value); }
  HRESULT get_Action(BSTR* value) override { return GetText("get_Action", u"AU_ACTION", value); }
  HRESULT get_UserName(BSTR* value) override { return GetText("get_UserName", u"AU_USER", value); }
  HRESULT get_SessionID(LONG* value) override { return GetLong("get_SessionID", u"AU_SESSION_ID", value); }
  HRESULT get_Time(BSTR* value) override { return GetText("get_Time", u"AU_TIME", value); }
  HRESULT get_EntityType(BSTR* value) override { return GetText("get_EntityType", u"AU_ENTITY_TYPE", value); }
  HRESULT get_EntityID(BSTR* value) override { return GetText("get_EntityID", u"AU_ENTITY_ID", value); }
};
