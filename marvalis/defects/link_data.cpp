// CKxBaseLink: the owner and target type, the defaults of a new link, the refused fields, the server
// lock, post, fetch, cached rows, key and the requirements' link counts. Its ends are in
// link_ends.cpp.
#include <memory>

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/link.h"
#include "framework/bound_entity_data.h"
#include "instances/requirement_link_counts.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "runtime/errors/string_ids.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// The two texts of the factory's pair {owner key, target type}; false for anything else.
bool ReadPair(const VARIANT& pair, CBstr& ownerKey, CBstr& target) {
  // The type must match exactly, so an array passed by reference or one of plain strings is
  // refused as well.
  if (pair.vt != (VT_ARRAY | VT_VARIANT) || !pair.parray) return false;
  LONG lower = 0, upper = -1;
  // The bounds must lie 1 apart: 0..1 and 1..2 both pass, while an empty array (0..-1, difference
  // -1) and three elements (0..2, difference 2) are refused.
  if (FAILED(SafeArrayGetLBound(pair.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(pair.parray, 1, &upper)) ||
      upper - lower != 1)
    return false;
  VARIANT* elements = nullptr;
  if (FAILED(SafeArrayAccessData(pair.parray, reinterpret_cast<void**>(&elements)))) return false;
  bool read = true;
  // Conversion errors stop here so that SafeArrayUnaccessData still runs; otherwise the caller's
  // array would stay locked and could not be destroyed. The first text may already be filled when
  // the second fails, so both count only when the answer is true.
  try {
    ownerKey = CBstr(elements[0]);
    target = CBstr(elements[1]);
  } catch (...) {
    read = false;  // an element without a text form
  }
  SafeArrayUnaccessData(pair.parray);
  return read;
}

}  // namespace

CKxBaseLink::CKxBaseLink(const CObjectTypeInfo* type) : CKxBaseField(type) {}

// The members of CLink pass their own Link() to the data operations, so the COM object needs it
// before they are called.
void CKxBaseLink::OnInitializing(const CRemApiLinkXPtr& link, bool, bool, bool, const VARIANT&) {
  KxTakeLinkOfFactory<CLink>(*this, link);
}

// The lock is held throughout while OwnerType and OwnerId take it again, so it has to be
// re-entrant.
HRESULT CKxBaseLink::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(id, link);
  if (FAILED(hr)) return hr;
  try {
    // Read into locals first, so a pair that converts only halfway leaves the members unchanged.
    CBstr ownerKey, target;
    if (ReadPair(id, ownerKey, target)) {
      ownerKey_ = _variant_t(ownerKey.GetString());
      targetType_ = target;
    }
    // The owner key must be in place by now, because the defaults below are derived from it. A
    // stored link skips them and keeps the ends it has on the server.
    if (!IsVirtual()) return hr;
    HRESULT stored = SetDefaultFieldValue(CBstr(u"LN_ENTITY_TYPE"), OwnerType(), link);
    if (FAILED(stored)) return stored;
    stored = SetDefaultFieldValue(CBstr(u"LN_ENTITY_ID"), CBstr(static_cast<int>(OwnerId())), link);
    if (FAILED(stored)) return stored;
    // Answers the generic initialisation's own success code, which need not be S_OK.
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

CBstr CKxBaseLink::OwnerKeyText() {
  LockGuard guard(*this);
  return CBstr(static_cast<const VARIANT&>(ownerKey_));
}

// Empty when the key text does not parse as an extensible id.
CBstr CKxBaseLink::OwnerType() {
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(OwnerKeyText());
  return owner ? owner->GetType() : CBstr();
}

LONG CKxBaseLink::OwnerId() {
  LockGuard guard(*this);
  // Before a pair has been taken the key is the number -1, which is answered directly; a text key
  // goes through the parser.
  if (ownerKey_.vt == VT_I4) return ownerKey_.lVal;
  return CExtensibleID::ParseNumericId(CBstr(static_cast<const VARIANT&>(ownerKey_)));
}

CBstr CKxBaseLink::TargetType() {
  LockGuard guard(*this);
  return targetType_;
}

HRESULT CKxBaseLink::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                               const CRemApiLinkXPtr& link) {
  // The first three characters are compared without case, so "bg_status" is refused and
  // "LN_BUG_ID" passes. A null name is left to the generic setter.
  if (name && CBstr(name).Left(3).CompareNoCase(u"BG_") == 0) return MakeKxErrorId(FIELD_E_NO_EDIT, kPropertyReadOnlyString);
  return CKxBaseField::put_Field(name, value, item, link);
}

HRESULT CKxBaseLink::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  LockGuard guard(*this);
  if (IsVirtual()) return S_FALSE;
  try {
    // Only the filled field sets below the local level give names, and these are joined with
    // commas for FIELDS. This runs before the stale check, so a failing name read is answered even
    // when no request would be sent.
    CBstrList filled;
    for (int level = 0; level < kLocalLevel; ++level) {
      if (Level(level).set.IsNull() || !Level(level).set->IsFilled()) continue;
      CBstr names;
      HRESULT hr = GetLevelFieldNames(level, names);
      if (FAILED(hr)) return hr;
      if (!names.IsEmpty()) filled.push_back(names);
    }
    CFRec request;
    request.AddItem(u"TYPE", TableName());
    request.AddItem(u"KEY", CBstr(Ids().Id()));
    request.AddItem(u"FIELDS", CBstr(filled, u','));
    // With a fresh cached lock nothing is sent, yet `changed` still becomes true: it says that the
    // lock is held, not that it was just taken.
    if (IsLockStale(TableName(), link)) {
      CBstr reply;
      HRESULT hr = SendObjectLock(link, request.GetRecordString(), reply);
      if (FAILED(hr)) return hr;
      const CExtensibleID* own = Ids().ExtensibleId();
      // The lock state goes by the extensible id when there is one, else by the plain id.
      // _UnLockObject and _get_IsLocked choose the same way and must stay in step, or they would
      // ask about another key.
      const _variant_t key = own ? _variant_t(own->ToString().GetString()) : _variant_t(Ids().Id());
      CBstr data;
      hr = ParseLockState(reply, TableName(), key, data);
      if (FAILED(hr)) return hr;
    }
    *changed = true;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::_UnLockObject(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (IsVirtual()) return S_FALSE;
  const CExtensibleID* own = Ids().ExtensibleId();
  return UnLockObject(link, TableName(), own ? _variant_t(own->ToString().GetString()) : _variant_t(Ids().Id()));
}

HRESULT CKxBaseLink::_get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  LockGuard guard(*this);
  if (IsVirtual()) {
    *locked = VARIANT_FALSE;
    return S_FALSE;
  }
  const CExtensibleID* own = Ids().ExtensibleId();
  return get_IsLocked(locked, link, TableName(),
                      own ? _variant_t(own->ToString().GetString()) : _variant_t(Ids().Id()));
}

HRESULT CKxBaseLink::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    // `reply` is assigned only after the call returns, so an exception leaves it as the caller
    // passed it.
    CComBSTR answer;
    Global::ServerCalls(link).PostLink(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) {
  return NotifyRequirementLinkCounts(replyRecord, link);
}

LONG CKxBaseLink::NotifyRequirementLinkCounts(const CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec answer(reply);
    if (answer.ReadRecord() != 1) return 0;
    // A reply with nothing to tell answers 0 before the session is looked at, so a missing
    // connection matters only when there are counts to pass on.
    const WCHAR* moreInfo = answer.GetValue(u"MORE_INFO");
    if (!moreInfo || !*moreInfo) return 0;
    CKxUserSession* session = link.UserSession();
    if (!session || ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    return Global::NotifyRequirementLinkCounts(moreInfo, session->DomainName(), session->ProjectName(), *ProjectData(),
                                               link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    // Only a negative result is an error. The incoming request is parsed first so that its own
    // items stay beside the three added here.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddLong(u"SOURCE_ID", OwnerId());
    record.AddItem(u"SOURCE_TYPE", OwnerType());
    record.AddItem(u"TARGET_TYPE", TargetType());
    CComBSTR answer;
    Global::ServerCalls(link).GetLinkValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::ApplyRefreshReply(const CBstr& record, const CBstr&) {
  LockGuard guard(*this);
  try {
    if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CFRec reader(record);
    // A reply without exactly one record, or without an ID, caches nothing and still counts as
    // success.
    if (reader.ReadRecord() != 1) return S_OK;
    const WCHAR* idText = reader.GetValue(u"ID");
    const WCHAR* fields = reader.GetValue(u"FIELDS");
    if (!idText || !*idText) return S_OK;
    CBstr key(idText);
    // The number in the link's own extensible id is replaced by the record's ID. Without an
    // extensible id, ID 57 and owner key K give "57|K". The form must match GetObjectKey, or the
    // cached row would not be found under the link's key.
    if (const CExtensibleID* own = Ids().ExtensibleId())
      key = CExtensibleID::ReplaceNumericId(own->ToString(), _wtol(idText), TableName());
    key += u"|";
    key += OwnerKeyText();
    // A record without FIELDS is cached with an empty text.
    ProjectData()->PutCachedData(TableName(), key, CBstr(fields ? fields : u""));
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

CBstr CKxBaseLink::GetObjectKey(const CBstr& hint) {
  // A hint comes back without the owner part being added, so it has to be a complete key already.
  if (!hint.IsEmpty()) return hint;
  LockGuard guard(*this);
  // The class name in the call keeps it on the generic key; a virtual call would come back here
  // without end.
  CBstr key = CKxBaseField::GetObjectKey();
  key += u"|";
  key += OwnerKeyText();
  return key;
}
