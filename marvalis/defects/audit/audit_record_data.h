// CAuditRecordData (coclass AuditRecordData, creatable as "ZeZidOde80.AuditRecordData", aggregation
// allowed): the four texts of a custom audit event that a client fills and hands to the record
// factory's AddAuditRecord or UpdateAuditRecord. All four start empty and are kept as given.
//
// Locks: the object's critical section guards the texts, so a reader never sees a half-written one.
#pragma once

#include "defects_audit.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CAuditRecordData : public IDispatchImpl<IAuditRecordData>,
                         public KxSupportErrorInfoOf<CAuditRecordData>,
                         public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CAuditRecordData> {
  KX_COCLASS(CAuditRecordData, AuditRecordData)

 public:
  // Each getter: E_POINTER for a null out, else a copy of its text; each setter keeps a copy (a
  // null text is the empty text).
  HRESULT get_Action(BSTR* value) override { return Get("get_Action", action_, value); }
  HRESULT put_Action(BSTR value) override { return Put("put_Action", action_, value); }
  HRESULT get_EntityID(BSTR* value) override { return Get("get_EntityID", entityId_, value); }
  HRESULT put_EntityID(BSTR value) override { return Put("put_EntityID", entityId_, value); }
  HRESULT get_EntityType(BSTR* value) override { return Get("get_EntityType", entityType_, value); }
  HRESULT put_EntityType(BSTR value) override { return Put("put_EntityType", entityType_, value); }
  HRESULT get_Description(BSTR* value) override { return Get("get_Description", description_, value); }
  HRESULT put_Description(BSTR value) override { return Put("put_Description", description_, value); }

 private:
  HRESULT Get(const char* log, const CBstr& text, BSTR* value);
  HRESULT Put(const char* log, CBstr& text, BSTR value);

  CBstr action_;
  CBstr entityId_;
  CBstr entityType_;
  CBstr description_;
};
