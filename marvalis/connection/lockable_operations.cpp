// CLockable's lock operations: they speak to the server through the server link, so they live in
// the connection layer while the class itself is declared with the runtime's containers.
#include <exception>

#include "KxAPIOLELib_fwd.h"
#include "connection/lock_key.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "ferrant_api_raising.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/containers/lockable.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr UINT kLockedByString = 250;  // "The Object is locked by : %s"
constexpr const WCHAR* kObjectDoesNotExist = u"The object does not exists.";

bool IsTable(const CBstr& table, const WCHAR* name) { return table.CompareNoCase(name) == 0; }


// The transport as the lock requests reach it: through the link's session check, failures raised.
KxRaising<IKxServerApi> Server(const CRemApiLinkXPtr& link) { return KxRaising<IKxServerApi>(link.operator->()); }

// The session's user name; raises "Project is not connected." when the link has no session, and
// what the session raises without its login info.
const CBstr& SessionUserName(const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  if (!session) {
    const HRESULT hr = Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);
  }
  return session->UserName();
}

// Seconds since the read time are fewer than (or, with orEqual, at most) time-out x 3600. A read
// time ahead of now (the wall clock was set back) proves nothing about the lock's age: not within.
bool WithinTimeOut(LONGLONG readTime, LONG timeOutHours, bool orEqual) {
  const LONGLONG elapsed = CacheManager::NowSeconds() - readTime;
  if (elapsed < 0) return false;
  const LONGLONG limit = static_cast<LONGLONG>(timeOutHours) * 3600;
  return orEqual ? elapsed <= limit : elapsed < limit;
}

// A record read from the first record of text; false when text holds none.
bool ReadOneRecord(CFRec& record, const WCHAR* text) {
  record.Open(text);
  return record.ReadRecord() == 1;
}

}  // namespace

HRESULT CLockable::IdWithoutText() {
  return MakeError(E_INVALIDARG, u"The object's id is empty.", GUID_NULL, GUID_NULL);
}

bool CLockable::IsMineAndFresh(const CRemApiLinkXPtr& link) const {
  if (!locked_ || heldByAnother_) return false;
  if (lockUser_.CompareNoCase(SessionUserName(link)) != 0) return false;
  return WithinTimeOut(readTime_, lockTimeOut_, false);
}

void CLockable::ResetLockState() {
  heldByAnother_ = false;
  lockUser_.Empty();
  clientMachineName_.Empty();
  lockTimeOut_ = 0;
}

bool CLockable::IsLockStale(const CBstr& table, const CRemApiLinkXPtr& link) {
  if (IsTable(table, u"CONDITION")) return false;
  try {
    return !IsMineAndFresh(link);
  } catch (const _com_error&) {
    return true;  // without a session user nothing is known to be ours; the request will say why
  }
}

HRESULT CLockable::SendObjectLock(const CRemApiLinkXPtr& link, const CBstr& request, CBstr& answer) {
  try {
    CComBSTR reply;
    Server(link).ObjectLock(KxComBstr(request), &reply);
    answer = KxBstrText(reply);
    return S_OK;
  } catch (const _com_error& error) {
    if ((static_cast<uint32_t>(error.Error()) & 0xFFFFu) == KxAPI_OBJECT_NOT_EXISTS)
      return MakeKxErrorText(KxAPI_OBJECT_NOT_EXISTS, kObjectDoesNotExist);
    return MakeKxErrorFromComError(error);
  }
}

HRESULT CLockable::ParseLockState(const CBstr& answer, const CBstr& table, const VARIANT& id, CBstr& outData) {
  CBstr key;
  if (!Global::LockKeyText(id, key)) return IdWithoutText();
  const CBstr itemName = table + u"_" + key;
  CFRec reply;
  if (!ReadOneRecord(reply, answer.GetString()) || !reply.IsAttribute(itemName))
    return MakeError(E_UNEXPECTED, u"The lock answer holds no item " + itemName + u".", GUID_NULL, GUID_NULL);
  CFRec state;
  if (!ReadOneRecord(state, reply.GetValue(itemName)))
    return MakeError(E_UNEXPECTED, u"The lock answer's item " + itemName + u" is not a record.", GUID_NULL,
                     GUID_NULL);

  lockUser_.Empty();
  clientMachineName_.Empty();
  lockTimeOut_ = 0;
  locked_ = state.GetBoolValue(u"LOCKED") == VARIANT_TRUE;
  readTime_ = CacheManager::NowSeconds();
  lockUser_ = state.GetValue(u"LK_USER");
  clientMachineName_ = state.GetValue(u"LK_CLIENT_MACHINE_NAME");
  lockTimeOut_ = state.GetLongValue(u"LK_LOCK_TIME_OUT");

  if (locked_) {
    heldByAnother_ = false;
    if (!IsTable(table, u"CUSTOMIZATION")) {
      outData.Empty();
      outData = reply.GetValue(itemName + u"_DATA");
    }
    return S_OK;
  }
  locked_ = true;
  heldByAnother_ = true;
  return MakeFormatKxErrorId(KxOLE_OBJECT_LOCKED, kLockedByString, lockUser_, CBstr());
}

HRESULT CLockable::LockObject(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id, CBstr& outData,
                              const CBstr& lockRequest) {
  if (!IsLockStale(table, link)) return S_OK;
  // Checked before sending: a lock the server grants but whose answer cannot be filed would stay
  // held with nobody knowing.
  CBstr key;
  if (!Global::LockKeyText(id, key)) return IdWithoutText();
  CBstr answer;
  HRESULT hr = SendObjectLock(link, lockRequest, answer);
  if (FAILED(hr)) return hr;
  return ParseLockState(answer, table, id, outData);
}

HRESULT CLockable::UnLockObject(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id) {
  if (IsTable(table, u"CONDITION")) return S_OK;
  if (!locked_) return S_FALSE;
  try {
    if (heldByAnother_) {
      const bool sessionUsersLock = lockUser_.CompareNoCase(SessionUserName(link)) == 0 &&
                                    WithinTimeOut(readTime_, lockTimeOut_, true);
      if (!sessionUsersLock) {
        locked_ = false;
        ResetLockState();
        return S_OK;
      }
    }
    CBstr request;
    if (!Global::LockKeyRequest(table, id, request)) return IdWithoutText();
    CComBSTR reply;
    Server(link).ObjectUnlock(KxComBstr(request), &reply);
    locked_ = false;
    ResetLockState();
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT CLockable::RefreshLockState(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id) {
  try {
    if (IsMineAndFresh(link)) return S_OK;
    CBstr request;
    if (!Global::LockKeyRequest(table, id, request)) return IdWithoutText();
    CComBSTR reply;
    Server(link).IsObjectLocked(KxComBstr(request), &reply);
    CFRec state;
    if (!ReadOneRecord(state, KxBstrText(reply).GetString()))
      return MakeError(E_UNEXPECTED, u"The lock state answer holds no record.", GUID_NULL, GUID_NULL);
    locked_ = state.GetBoolValue(u"LOCKED") == VARIANT_TRUE;
    if (!locked_) {
      // Nobody holds it: the last holder's name and machine no longer describe the object.
      ResetLockState();
      return S_OK;
    }
    lockUser_.Empty();
    clientMachineName_.Empty();
    lockTimeOut_ = 0;
    readTime_ = CacheManager::NowSeconds();
    lockUser_ = state.GetValue(u"LK_USER");
    clientMachineName_ = state.GetValue(u"LK_CLIENT_MACHINE_NAME");
    heldByAnother_ = state.GetBoolValue(u"LOKEDBYME") != VARIANT_TRUE;
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

LONG CLockable::IsLockedByMe(const CRemApiLinkXPtr& link) {
  HRESULT failure = E_UNEXPECTED;
  CBstr text;
  try {
    return IsMineAndFresh(link) ? 1 : 0;
  } catch (const _com_error& error) {
    failure = error.Error();
    text = error.Description();
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = u"unknown exception";
  }
  CLogRecord log("CLockable::IsLockedByMe", true, true, false, this, g_pLogMQ);
  log.AddError(failure, text.GetString());
  return 1;
}

HRESULT CLockable::get_IsLocked(VARIANT_BOOL* locked, const CRemApiLinkXPtr& link, const CBstr& table,
                                const VARIANT& id) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  HRESULT hr = RefreshLockState(link, table, id);
  if (FAILED(hr)) return hr;
  *locked = locked_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLockable::GetLockUserAndMachine(CBstr& user, CBstr& machine, const CRemApiLinkXPtr& link,
                                         const CBstr& table, const VARIANT& id) {
  user = lockUser_;
  machine = clientMachineName_;
  HRESULT hr = RefreshLockState(link, table, id);
  user = lockUser_;
  machine = clientMachineName_;
  return hr;
}

HRESULT CLockable::GetLockParams(BSTR* user, BSTR* machine, const CRemApiLinkXPtr& link, const CBstr& table,
                                 const VARIANT& id) {
  if (!user || !machine) return E_POINTER;
  *user = nullptr;
  *machine = nullptr;
  CBstr userText;
  CBstr machineText;
  HRESULT hr = GetLockUserAndMachine(userText, machineText, link, table, id);
  if (FAILED(hr)) return hr;
  Global::CopyBstrOut(userText, user);
  Global::CopyBstrOut(machineText, machine);
  return S_OK;
}
