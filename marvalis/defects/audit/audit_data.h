// CKxBaseAuditEntity: what the data objects of audit records (AUDIT_LOG, type code 32) and audit
// properties (AUDIT_PROPERTIES, 33) share on the generic entity data object: the owner values
// their factory handed them, the read-only locking (no lock is ever asked of the server: locking
// answers no change, unlocking does nothing and the lock state is false), and the refresh and post
// through their own server functions.
//
// Locks: the owner values are read and written under the entity's lock.
#pragma once

#include "framework/kx_base_field.h"
#include "runtime/strings/cbstr.h"

// Whose audit a factory lists, as its maker or its audit record bound it; the items it makes keep
// a copy, and an audit record hands its copy on to its property factory.
struct CAuditOwner {
  LONG typeCode = -1;  // the owner's entity type code
  CBstr key;           // the owner's object key; ENTITY_IDS is its numeric id
  CBstr table;         // the owner's table, sent as ENTITY_TYPE; empty while there is none
  LONG value = -1;     // handed from factory to items and on; no request carries it
};

class CKxBaseAuditEntity : public CKxBaseField {
 public:
  // Which server functions the entity's refresh and post call.
  enum class Kind { kRecord, kProperty };

  CKxBaseAuditEntity(const CObjectTypeInfo* type, Kind kind);

  CAuditOwner Owner();
  void SetOwner(const CAuditOwner& owner);

  // ---- the generic slots audit entities replace ----
  // No server call: nothing changed (S_FALSE).
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  // Nothing to unlock: S_OK.
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  // Never locked: false (E_POINTER for a null out).
  HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) override;
  // The post record sent with "AddAuditEvent" or "AddAuditEventProperty".
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The request sent with "GetAuditInfo" or "GetAuditPropertyInfo".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

 private:
  const Kind kind_;
  CAuditOwner owner_;
};
