// CChangeEntry (coclass ChangeEntry): one file of a change set, on the entity level of the
// entity-related items (its row in idl/marvalis/defects_rows.idl), made by the change set's entry
// factory (change_factory.h) over its data class.
//
// CKxBaseChangeEntry, the data object (table CHANGE_ENTRY, type code 16): it keeps the id of its
// change set, which its factory hands it; a new entry reads it as CE_CHANGE_ID (loaded, not
// posted as a change). It posts with "PostChangeEntry" (CHANGE_ID first) and fetches with
// "GetChangeEntryValue" (with OWNER_ID). The owner id is written and read under the entity lock.
#pragma once

#include "defects_rows_classes.h"
#include "framework/kx_base_field.h"
#include "runtime/strings/cbstr.h"

class CKxBaseChangeEntry : public CKxBaseField {
 public:
  explicit CKxBaseChangeEntry(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  // ---- the generic slots the entry replaces ----
  // Before the generic initialisation: an entry made by the creator of its type takes the factory's link.
  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override;
  // Under the entity lock: the generic initialisation, then the owner change id the factory passes
  // (a text); a new entry then gets CE_CHANGE_ID = that id as a loaded value.
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // CHANGE_ID = the owner change id first, then the generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostChangeEntry" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // CE_CREATION_DATE dropped, so the server's date is read.
  HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) override;
  // The request with OWNER_ID = the owner change id, sent with "GetChangeEntryValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  CBstr OwnerChangeId();

 private:
  CBstr ownerChangeId_;
};

class CChangeEntry : public KxImplements_ChangeEntry<CChangeEntry> {
 public:
  // ---- IChangeEntry ----
  HRESULT get_FileName(BSTR* value) override;
  HRESULT get_FilePath(BSTR* value) override;
  HRESULT get_StartVersion(BSTR* value) override;
  HRESULT get_WorkingVersion(BSTR* value) override;
  HRESULT put_WorkingVersion(BSTR value) override;
  HRESULT get_EndVersion(BSTR* value) override;
  HRESULT put_EndVersion(BSTR value) override;
  HRESULT get_CreatedBy(BSTR* value) override;
  HRESULT get_CreationDate(DATE* value) override;
};
