// CKxBaseAttachment: construction, the owner and storage of a new item, the field rules, reading
// and its server lock. Names, paths and the storage's folders are in attachment_names.cpp;
// renaming, the copy to a resource and the owner's events in attachment_operations.cpp; the posts
// in attachment_new_post.cpp; the transfers of a stored file in attachment_transfer.cpp.
#include "defects/attachments/attachment_data.h"

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects_attachments.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/errors/string_ids.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

constexpr LONG kOwnerStored = 9;
constexpr UINT kOnlyVirtualText = 135;   // "Field exists only for virtual object."
constexpr UINT kNoEditText = 142;        // "This field cannot be changed directly by user"

// A null name matches no field, so the getters and setters below pass it on to the generic code.
bool Is(const WCHAR* name, const WCHAR* field) { return name && CBstr(name).CompareNoCase(field) == 0; }

}  // namespace

CKxBaseAttachment::CKxBaseAttachment(const CObjectTypeInfo* type) : CKxBaseField(type) {}

// The generic part unsubscribes a stored attachment at its last release; the storage reference
// goes with the member.
CKxBaseAttachment::~CKxBaseAttachment() = default;

CBstr CKxBaseAttachment::OwnerKey() {
  LockGuard guard(*this);
  return ownerKey_;
}

CBstr CKxBaseAttachment::OwnerTable() {
  LockGuard guard(*this);
  return ownerTable_;
}

LONG CKxBaseAttachment::OwnerNumber() {
  LockGuard guard(*this);
  return CExtensibleID::ParseNumericId(ownerKey_);
}

HRESULT CKxBaseAttachment::ReadText(const WCHAR* name, CBstr& text, const CRemApiLinkXPtr& link) {
  BSTR value = nullptr;
  // Typed: the current value (the untyped read is the value before the changes).
  const HRESULT hr = GetFieldString(CBstr(name), &value, nullptr, link, true);
  text = CBstr(value, false);
  // Success codes are folded into S_OK, so callers need only the FAILED test.
  return FAILED(hr) ? hr : S_OK;
}

LONG CKxBaseAttachment::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // Tested before the entity lock is taken or any member touched, because the object is already on
  // its way out.
  if (LastReleaseBegun()) return S_FALSE;
  if (payload.event != kOwnerStored) return CKxBaseField::OnNotify(payload, link);
  if (!link) return E_POINTER;
  LockGuard guard(*this);
  // The member and the loaded CR_KEY_1 change under one lock, so the KEY of later requests and the
  // field follow the same owner key.
  ownerKey_ = payload.text;
  return PutLoadedFieldValue(CBstr(u"CR_KEY_1"), _variant_t(payload.text.GetString()), *link);
}

HRESULT CKxBaseAttachment::InitNewItem(const VARIANT& itemData, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (itemData.vt != (VT_ARRAY | VT_VARIANT) || !itemData.parray) return E_INVALIDARG;
  LONG lower = 0;
  LONG upper = -1;
  // A difference of 2 means three elements whatever the lower bound: 0 to 2 and 1 to 3 both pass,
  // and the loop adds the bound to its index.
  if (FAILED(SafeArrayGetLBound(itemData.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(itemData.parray, 1, &upper)) ||
      upper - lower != 2) {
    return E_INVALIDARG;
  }
  _variant_t parts[3];
  for (LONG index = 0; index < 3; ++index) {
    LONG at = lower + index;
    HRESULT hr = SafeArrayGetElement(itemData.parray, &at, &parts[index]);
    if (FAILED(hr)) return hr;
  }
  // Checked before the generic step, so item data of the wrong types changes neither the owner nor
  // the storage.
  if (parts[0].vt != VT_BSTR || parts[1].vt != VT_BSTR) return E_INVALIDARG;
  HRESULT hr = CKxBaseField::InitNewItem(itemData, link);
  if (FAILED(hr)) return hr;
  ownerKey_ = CBstr(parts[0]);
  ownerTable_ = CBstr(parts[1]);
  CComPtr<IExtendedStorage> storage;
  // Anything but a non-null IUnknown leaves the local pointer null, and the attachment then has no
  // storage. An object that lacks IExtendedStorage is an error, not a missing storage.
  if (parts[2].vt == VT_UNKNOWN && parts[2].punkVal) {
    hr = parts[2].punkVal->QueryInterface(KxIidOf<IExtendedStorage>(), reinterpret_cast<void**>(&storage));
    if (FAILED(hr)) return hr;
  }
  // The ready mark belongs to one storage. The same pointer keeps it; another one must be pointed
  // at the folders again by EnsureStorageReady.
  if (storage.p != storage_.p) {
    storage_ = storage;
    storageReady_ = false;
  }
  if (!IsVirtual()) return S_OK;
  hr = PutLoadedFieldValue(CBstr(u"CR_ENTITY"), _variant_t(ownerTable_.GetString()), link);
  if (FAILED(hr)) return hr;
  return PutLoadedFieldValue(CBstr(u"CR_KEY_1"), _variant_t(ownerKey_.GetString()), link);
}

HRESULT CKxBaseAttachment::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                     const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    const bool stored = !IsVirtual();
    if (stored && (Is(name, u"CR_REFERENCE") || Is(name, u"CR_REF_TYPE"))) return E_NOTIMPL;
    if (stored && Is(name, u"CR_DESCRIPTION")) {
      // Asked before the value is handed on, so a refusal leaves the description as it was.
      const HRESULT hr = AskOwnerToChange(link);
      if (FAILED(hr)) return hr;
    }
    if (Is(name, u"CR_BASENAME")) {
      if (stored) return MakeKxErrorId(KxOLE_FIELD_ONLY_FOR_VIRTUAL, kOnlyVirtualText);
      CBstr text;
      HRESULT hr = VariantToFieldText(text, CBstr(name), value, link);
      if (FAILED(hr)) return hr;
      // The base name lives in this member and not among the generic fields. It is set after the
      // conversion succeeded, so a bad value keeps the former name.
      baseName_ = text;
      return S_OK;
    }
    if (Is(name, u"CR_ORIGNAME")) return MakeKxErrorId(FIELD_E_NO_EDIT, kNoEditText);
    return CKxBaseField::put_Field(name, value, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::get_AttachmentField(const WCHAR* name, VARIANT* value, IDispatch* item,
                                               const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  LockGuard guard(*this);
  try {
    if (Is(name, u"CR_BASENAME")) {
      // VariantClear frees what the VARIANT holds, so the caller must pass an initialized one, as
      // CAttachment::get_Field does.
      VariantClear(value);
      if (!IsVirtual()) return MakeKxErrorId(KxOLE_FIELD_ONLY_FOR_VIRTUAL, kOnlyVirtualText);
      value->vt = VT_BSTR;
      value->bstrVal = baseName_.AllocSysString();
      return S_OK;
    }
    if (Is(name, u"CR_ORIGNAME")) {
      VariantClear(value);
      CBstr reference;
      // The same steps as get_Name with format 1: read the reference, bring the server folder up
      // to date, then convert. No text is stored in the out value until all three succeeded.
      HRESULT hr = ReadText(u"CR_REFERENCE", reference, link);
      if (FAILED(hr)) return hr;
      hr = UpdateServerPath(link);
      if (FAILED(hr)) return hr;
      CBstr shown;
      hr = ConvertReferenceToName(reference, shown, link);
      if (FAILED(hr)) return hr;
      value->vt = VT_BSTR;
      value->bstrVal = shown.AllocSysString();
      return S_OK;
    }
    return CKxBaseField::get_Field(name, value, item, link, true);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) {
  try {
    CFRec reply(replyRecord);
    // An answer without a record, or without a NEW_NAME, is no error: CR_REFERENCE keeps the value
    // it has.
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* name = reply.GetValue(u"NEW_NAME");
    if (!name || !*name) return S_OK;
    return PutLoadedFieldValue(CBstr(u"CR_REFERENCE"), _variant_t(name), link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CFRec record(request);
    // The request is read back first so that TABLE and KEY are sent together with the items the
    // generic code put in it.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"TABLE", ownerTable_.GetString());
    record.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
    const CComBSTR text(record.GetRecordString().GetString());
    CComBSTR answer;
    // The class of the id decides: a versioned one reads the history value. Both calls fill the
    // same answer, so the rest is shared.
    if (dynamic_cast<const CVersionedID*>(Ids().ExtensibleId())) {
      Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"GetHistAttachmentValue"), text, &answer);
    } else {
      Global::ServerCalls(link).GetAttachmentValue(text, &answer);
    }
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- the server lock ----

HRESULT CKxBaseAttachment::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  LockGuard guard(*this);
  if (IsVirtual()) return S_FALSE;
  try {
    // A lock that is not stale needs no server call, so repeated calls cost nothing and still
    // answer S_OK.
    if (!IsLockStale(TableName(), link)) return S_OK;
    CBstrList filled;
    for (LONG level = 0; level < kLocalLevel; ++level) {
      CBstr names;
      const HRESULT hr = GetLevelFieldNames(level, names);
      if (FAILED(hr)) return hr;
      // Empty levels are left out so that the joined list has no gaps: the texts X, empty and Z
      // give "X,Z" and not "X,,Z".
      if (!names.IsEmpty()) filled.push_back(names);
    }
    _variant_t number;
    // KEY is sent as a number, so an id kept as the text "12" becomes 12; an id that does not
    // convert fails before anything is sent.
    if (FAILED(VariantChangeType(&number, &Ids().Id(), 0, VT_I4))) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    CFRec request;
    request.AddItem(u"TYPE", TableName().GetString());
    request.AddLong(u"KEY", number.lVal);
    request.AddItem(u"FIELDS", CBstr(filled, u',').GetString());
    CBstr answer;
    HRESULT hr = SendObjectLock(link, request.GetRecordString(), answer);
    if (FAILED(hr)) return hr;
    CBstr data;
    // The answer is read against the table and number just sent. A failure here fails the lock
    // even though the request itself went through.
    hr = ParseLockState(answer, TableName(), number, data);
    // Other success codes become S_OK, because S_FALSE from this method tells
    // CAttachment::LockObject that nothing was locked.
    return FAILED(hr) ? hr : S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::_UnLockObject(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // A new attachment takes no server lock in _LockObject, so there is none to give back and no
  // request is made.
  if (IsVirtual()) return S_FALSE;
  return UnLockObject(link, TableName(), Ids().Id());
}

HRESULT CKxBaseAttachment::_get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  LockGuard guard(*this);
  // The flag was already set to false, so a new attachment reads as not locked, with S_FALSE to
  // tell it from a stored one that was asked about.
  if (IsVirtual()) return S_FALSE;
  return get_IsLocked(locked, link, TableName(), Ids().Id());
}
