// CKxBaseChangeEntry and the members of CChangeEntry.
#include "defects/change_entry.h"

#include "connection/server_link_calls.h"
#include "defects/entity_members.h"
#include "framework/bound_entity_data.h"
#include "kx/com/combstr.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

// Ties each entry to its change set by an owner id and adds that id to what the entry sends. The
// factory's link is taken at initialisation, InitNewItem stores the owner id, and posting and
// fetching read it back through OwnerChangeId, so InitNewItem must have run before either. The COM
// members of CChangeEntry map to CE_ fields of the data object.
void CKxBaseChangeEntry::OnInitializing(const CRemApiLinkXPtr& link, bool, bool, bool, const VARIANT&) {
  KxTakeLinkOfFactory<CChangeEntry>(*this, link);
}

HRESULT CKxBaseChangeEntry::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // The generic initialisation comes first, and its failure leaves the owner id unset.
  const HRESULT hr = CKxBaseField::InitNewItem(id, link);
  if (FAILED(hr)) return hr;
  try {
    ownerChangeId_ = CBstr(id);
    // An entry that is already stored needs just the owner id; its success code from the generic
    // step is passed on unchanged.
    if (!IsVirtual()) return hr;
    return PutLoadedFieldValue(CBstr(u"CE_CHANGE_ID"),
                               _variant_t(ownerChangeId_.IsEmpty() ? u"" : ownerChangeId_.GetString()), link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Hands out a copy taken under the lock, so callers can build a request or wait for the server
// without holding it.
CBstr CKxBaseChangeEntry::OwnerChangeId() {
  LockGuard guard(*this);
  return ownerChangeId_;
}

HRESULT CKxBaseChangeEntry::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  try {
    CFRec owner;
    owner.AddItem(u"CHANGE_ID", OwnerChangeId());
    // The record already holds CHANGE_ID when the generic step receives it, so that step must add
    // to the record and not start a new one.
    record = owner.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseChangeEntry::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).PostChangeEntry(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseChangeEntry::AfterCreate(const CBstr&, const CRemApiLinkXPtr&) {
  // Dropping the loaded date makes the next read ask the server for it.
  return ReloadFromDataCache(CBstr(u"CE_CREATION_DATE"));
}

HRESULT CKxBaseChangeEntry::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    // The request must be parsed before OWNER_ID is added, so that the item joins the existing
    // ones; a negative result means it could not be read. The owner is named OWNER_ID here but
    // CHANGE_ID in a post.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"OWNER_ID", OwnerChangeId());
    CComBSTR answer;
    Global::ServerCalls(link).GetChangeEntryValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Name, path and start version have no setters in this class; the working and end versions do.
HRESULT CChangeEntry::get_FileName(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_FileName", u"CE_FILE_NAME", value);
}
HRESULT CChangeEntry::get_FilePath(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_FilePath", u"CE_FILE_PATH", value);
}
HRESULT CChangeEntry::get_StartVersion(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_StartVersion", u"CE_START_VERSION", value);
}
HRESULT CChangeEntry::get_WorkingVersion(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_WorkingVersion", u"CE_WORKING_VERSION", value);
}
HRESULT CChangeEntry::put_WorkingVersion(BSTR value) {
  return KxPutTextMember<CKxBaseChangeEntry>(this, "put_WorkingVersion", u"CE_WORKING_VERSION", value);
}
HRESULT CChangeEntry::get_EndVersion(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_EndVersion", u"CE_END_VERSION", value);
}
HRESULT CChangeEntry::put_EndVersion(BSTR value) {
  return KxPutTextMember<CKxBaseChangeEntry>(this, "put_EndVersion", u"CE_END_VERSION", value);
}
// The field's name ends in a blank, as the server's table names it for this member.
HRESULT CChangeEntry::get_CreatedBy(BSTR* value) {
  return KxGetTextMember<CKxBaseChangeEntry>(this, "get_CreatedBy", u"CE_CREATED_BY ", value);
}
HRESULT CChangeEntry::get_CreationDate(DATE* value) {
  return KxGetDateMember<CKxBaseChangeEntry>(this, "get_CreationDate", u"CE_CREATION_DATE", value);
}
