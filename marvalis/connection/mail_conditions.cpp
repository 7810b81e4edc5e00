/*
 * Implements the mail conditions object as one text plus a loaded flag, both guarded by the
 * object's lock. Load fetches the text from the server; each read or edit parses it afresh, and an
 * edit writes the whole text back to memory only. Close with saving sends the marked conditions in
 * a single request, and either form of Close ends in the unloaded state. The server lock is
 * handled separately through CLockable, so neither Load nor Close takes or releases it.
 */
#include "connection/mail_conditions.h"

#include "connection/lock_key.h"
#include "connection/mail_condition_records.h"
#include "connection/server_link_calls.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

constexpr const WCHAR* kNotLoaded = u"The mail conditions data is not loaded.";
constexpr const WCHAR* kCannotLoad = u"Cannot load mail conditions.";
constexpr const WCHAR* kCannotSave = u"Cannot save mail conditions.";

// The lock members all take kind and key from these two helpers, so that they address the same
// server lock.
CComVariant LockKey() { return CComVariant(static_cast<LONG>(CKxMailConditions::kLockKey)); }
CBstr LockKind() { return CBstr(CKxMailConditions::kLockKind); }

}  // namespace

HRESULT CKxMailConditions::Create(const CRemApiLinkXPtr& link, IDispatch** out) {
  return KxCreate<CKxMailConditions, XMultiDualImpl>(out, link);
}

HRESULT CKxMailConditions::CheckLoaded() { return loaded_ ? S_OK : KxMethodError(E_INVALIDARG, kNotLoaded); }

void CKxMailConditions::Unload() {
  loaded_ = false;
  text_ = CBstr();
}

HRESULT CKxMailConditions::get_IsLocked(VARIANT_BOOL* locked) {
  return KxMethod(this, "get_IsLocked", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    ObjectLock lock(this);
    return CLockable::get_IsLocked(locked, link_, LockKind(), LockKey());
  });
}

HRESULT CKxMailConditions::LockObject(VARIANT_BOOL* locked) {
  return KxMethod(this, "LockObject", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    if (!locked) return E_POINTER;
    *locked = VARIANT_FALSE;
    ObjectLock lock(this);
    // While the cached state is fresh no request is sent and the answer comes from that state
    // alone.
    if (IsLockStale(LockKind(), link_)) {
      CBstr request;
      if (!Global::LockKeyRequest(LockKind(), LockKey(), request)) return E_UNEXPECTED;
      CBstr answer;
      HRESULT hr = SendObjectLock(link_, request, answer);
      if (FAILED(hr)) return hr;
      CBstr data;
      hr = ParseLockState(answer, LockKind(), LockKey(), data);
      if (FAILED(hr)) return hr;
    }
    *locked = CLockable::IsLocked() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CKxMailConditions::UnLockObject() {
  return KxMethod(this, "UnLockObject", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    ObjectLock lock(this);
    return CLockable::UnLockObject(link_, LockKind(), LockKey());
  });
}

HRESULT CKxMailConditions::GetLockParams(BSTR* userName, BSTR* machineName) {
  return KxMethod(this, "GetLockParams", KxIidOf<IObjectLockingSupport2>(), [&]() -> HRESULT {
    ObjectLock lock(this);
    return CLockable::GetLockParams(userName, machineName, link_, LockKind(), LockKey());
  });
}

HRESULT CKxMailConditions::Load() {
  return KxMethod(this, "Load", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Done before the request, so a failed reload discards the old conditions and unsaved edits as
    // well.
    Unload();
    CComBSTR reply;
    try {
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"GetMailCondition"), CComBSTR(u""), &reply);
    } catch (...) {
      // Whatever exception the call raises is replaced by this one message, so its own details do
      // not reach the client.
      return KxMethodError(E_INVALIDARG, kCannotLoad);
    }
    text_ = CBstr(static_cast<BSTR>(reply), true);
    // Set only once the text is in place; an empty reply also counts as loaded, giving a set
    // without conditions.
    loaded_ = true;
    return S_OK;
  });
}

HRESULT CKxMailConditions::get_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR* pVal) {
  return KxMethod(this, "get_Condition", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Checked before the out pointer, so an unloaded object answers E_INVALIDARG even when pVal is
    // null.
    HRESULT hr = CheckLoaded();
    if (FAILED(hr)) return hr;
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr key = MailConditionRecords::Key(Name, IsUserCondition != VARIANT_FALSE);
    for (const auto& record : MailConditionRecords::Read(text_)) {
      // The first live record of the key wins; a deleted one is passed over and the search goes
      // on.
      if (!MailConditionRecords::HasKey(record, key) || MailConditionRecords::IsDeleted(record)) continue;
      const CBstr rule = MailConditionRecords::ValueOf(record, u"MC_CONDITION");
      *pVal = SysAllocStringLen(rule.GetString(), static_cast<UINT>(rule.GetLength()));
      // An empty rule gives a zero-length string, not null, so a client can tell it from a
      // condition that does not exist.
      return *pVal ? S_OK : E_OUTOFMEMORY;
    }
    return S_OK;
  });
}

HRESULT CKxMailConditions::put_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR newVal) {
  return KxMethod(this, "put_Condition", [&]() -> HRESULT {
    ObjectLock lock(this);
    HRESULT hr = CheckLoaded();
    if (FAILED(hr)) return hr;
    auto records = MailConditionRecords::Read(text_);
    MailConditionRecords::PutCondition(records, MailConditionRecords::Key(Name, IsUserCondition != VARIANT_FALSE),
                                       CBstr(newVal, true));
    // The edit lives only in this text until Close saves it; another Load would drop it.
    text_ = MailConditionRecords::Write(records);
    return S_OK;
  });
}

HRESULT CKxMailConditions::DeleteCondition(BSTR Name, VARIANT_BOOL IsUserCondition) {
  return KxMethod(this, "DeleteCondition", [&]() -> HRESULT {
    ObjectLock lock(this);
    HRESULT hr = CheckLoaded();
    if (FAILED(hr)) return hr;
    auto records = MailConditionRecords::Read(text_);
    MailConditionRecords::DeleteCondition(records, MailConditionRecords::Key(Name, IsUserCondition != VARIANT_FALSE));
    // The deleted record remains in the text with its mark, which is why the readers have to skip
    // it.
    text_ = MailConditionRecords::Write(records);
    return S_OK;
  });
}

HRESULT CKxMailConditions::Close(VARIANT_BOOL NeedToSave) {
  return KxMethod(this, "Close", [&]() -> HRESULT {
    // Handled before the loaded check, so closing without saving also succeeds on an object that
    // was never loaded.
    if (NeedToSave == VARIANT_FALSE) {
      ObjectLock lock(this);
      Unload();
      return S_OK;
    }
    ObjectLock lock(this);
    HRESULT hr = CheckLoaded();
    if (FAILED(hr)) return hr;
    // Has to be built before Unload, which empties the text it is made from.
    const CBstr save = MailConditionRecords::SaveRecord(MailConditionRecords::Read(text_));
    // Unloading ahead of the request leaves the object in the same state whether the save succeeds
    // or throws. To try again, the client must load and edit anew.
    Unload();
    CComBSTR reply;
    try {
      // The request goes out even when nothing changed, with an empty save record.
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"PutMailCondition"), CComBSTR(save.GetString()), &reply);
    } catch (...) {
      return KxMethodError(E_INVALIDARG, kCannotSave);
    }
    return S_OK;
  });
}

HRESULT CKxMailConditions::get_ItemList(VARIANT_BOOL GetRealNames, IList** pVal) {
  return KxMethod(this, "get_ItemList", [&]() -> HRESULT {
    ObjectLock lock(this);
    HRESULT hr = CheckLoaded();
    if (FAILED(hr)) return hr;
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<IList> list;
    hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& record : MailConditionRecords::Read(text_)) {
      if (MailConditionRecords::IsDeleted(record)) continue;
      CBstr name = MailConditionRecords::ValueOf(record, u"MC_USER");
      // Removes a single leading "@": "@Sales" is listed as "Sales". A user and a group of the
      // same name then look alike in the list; real names keep them apart.
      if (GetRealNames == VARIANT_FALSE && !name.IsEmpty() && name[0] == u'@') name = name.Mid(1);
      CComVariant item(name.GetString());
      hr = list->Add(item);
      // Returning here releases the partly filled list, and the caller's pointer stays null.
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}
