// An audit record: CAuditRecord (coclass AuditRecord, on the entity level of the entity-related
// items; its row in idl/marvalis/defects_rows.idl) over its data object CKxBaseAuditRecord (table
// AUDIT_LOG, type code 32). The record's getters read its AU_ columns; its property factory lists
// the changes of this one action and is made once, on first use, bound to the owner values the
// record's factory gave it and to its AU_ACTION_ID.
//
// Locks: the cached property factory is made and kept under the entity's lock (a factory's lock
// may be taken under an entity's, never the reverse).
#pragma once

#include "defects/audit/audit_data.h"
#include "defects/audit/audit_entity_members.h"
#include "defects_rows_classes.h"
#include "kx/com/comptr.h"

class CKxBaseAuditRecord : public CKxBaseAuditEntity {
 public:
  explicit CKxBaseAuditRecord(const CObjectTypeInfo* type) : CKxBaseAuditEntity(type, Kind::kRecord) {}
  ~CKxBaseAuditRecord() override;

  // The record's property factory (one reference): the cached one, else a new one bound to the
  // record's owner values with the action id AU_ACTION_ID, cached when made. E_POINTER for a null
  // out; a failing read or making is the answer and caches nothing.
  HRESULT GetPropertyFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

 private:
  CComPtr<IDispatch> propertyFactory_;
};

class CAuditRecord
    : public CAuditEntityMembers<CAuditRecord, CKxBaseAuditRecord, KxImplements_AuditRecord<CAuditRecord>> {
 public:
  // ---- IAuditRecord ----
  HRESULT get_ActionID(LONG* value) override { return GetLong("get_ActionID", u"AU_ACTION_ID", value); }
  HRESULT get_Action(BSTR* value) override { return GetText("get_Action", u"AU_ACTION", value); }
  HRESULT get_EntityType(BSTR* value) override { return GetText("get_EntityType", u"AU_ENTITY_TYPE", value); }
  HRESULT get_EntityID(BSTR* value) override { return GetText("get_EntityID", u"AU_ENTITY_ID", value); }
  HRESULT get_UserName(BSTR* value) override { return GetText("get_UserName", u"AU_USER", value); }
  HRESULT get_SessionID(LONG* value) override { return GetLong("get_SessionID", u"AU_SESSION_ID", value); }
  HRESULT get_Time(BSTR* value) override { return GetText("get_Time", u"AU_TIME", value); }
  HRESULT get_ContextID(LONG* value) override { return GetLong("get_ContextID", u"AU_FATHER_ID", value); }
  HRESULT get_Description(BSTR* value) override { return GetText("get_Description", u"AU_DESCRIPTION", value); }
  HRESULT get_AuditPropertyFactory(IDispatch** value) override;
};
