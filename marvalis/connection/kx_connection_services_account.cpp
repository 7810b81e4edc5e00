// The user's account services: the change of the user's own password through the project's
// customization, the follow-up synchronisation and the version-control login.
#include "connection/customization_user.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization_root.h"
#include "customization_users.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/protect/protected_string.h"
#include "runtime/records/cfrec.h"
#include "runtime/utils/password_obfuscation.h"

namespace {

constexpr UINT kExternalAuthenticationText = 227;
constexpr UINT kWrongPasswordText = 263;

// The text as given, unprotected when it is a protected text.
CBstr ClearText(BSTR text) {
  CBstr clear(text, true);
  // The local text is unprotected in place, and any non-zero result raises, so callers go on only
  // with readable text.
  if (Global::UnprotectIfProtected(clear) != 0)
    throw CGenException(KxOLE_GENERROR, u"The protected password cannot be read.");
  return clear;
}

[[noreturn]] void RaiseWrongPassword() {
  throw CGenException(KxOLE_ILLEGALPASSWORD, CBstrFromResourceId(kWrongPasswordText).GetString());
}

[[noreturn]] void RaiseNoUserSession() {
  throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
}

// Puts the password into the user's customization record and commits it; the first failure.
HRESULT CommitPassword(ICustomization* customization, const CBstr& userName, const CBstr& password) {
  CComPtr<ICustomizationUser> user;
  HRESULT hr = Global::FindCustomizationUser(customization, userName, user);
  if (FAILED(hr)) return hr;
  // ChangePassword takes the customization's lock before calling this function and gives it back
  // afterwards, whether this succeeds or fails; nothing is locked or unlocked here.
  hr = user->put_Password(CComBSTR(password.GetString()));
  if (FAILED(hr)) return hr;
  return customization->Commit();
}

}  // namespace

// The old password is compared with the credential held by the session, then the new one is
// written through the customization: load, lock, commit, update the session, unlock. Checks that
// need no customization come first, so a refused change never takes its lock.
HRESULT CKxConnection::ChangePassword(BSTR OldPassword, BSTR NewPassword) {
  return KxMethod(this, "ChangePassword", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    const CBstr oldPassword = ClearText(OldPassword);
    const CBstr newPassword = ClearText(NewPassword);
    // The login information is asked for only when a user session exists, so one null test below
    // covers both a missing session and a missing login.
    CLoginInfo* login = link_.UserSession() ? link_.LoginInfo() : nullptr;
    if (!login) return S_OK;
    if (!login->IsInternalAuthentication())
      throw CGenException(KxOLE_GENERROR, CBstrFromResourceId(kExternalAuthenticationText).GetString());
    // Both texts are in clear form by now, and zero from Compare means they are equal.
    if (oldPassword.Compare(login->Credential()) != 0) RaiseWrongPassword();

    CComPtr<ICustomization> customization;
    HRESULT hr = CustomizationRoot(customization);
    if (FAILED(hr)) return hr;
    // A failed load does not stop the change. Since it may leave an error object on the thread,
    // the next line clears that, or a later failure could be reported with the wrong text.
    static_cast<void>(customization->Load());
    SetErrorInfo(0, nullptr);
    VARIANT_BOOL locked = VARIANT_FALSE;
    hr = customization->LockObject(&locked);
    if (FAILED(hr)) return hr;
    hr = CommitPassword(customization, login->UserName(), newPassword);
    if (FAILED(hr)) {
      // The session keeps the password the server still has; the commit's error is answered.
      CComPtr<IErrorInfo> error;
      // GetErrorInfo takes the error object off the thread. This has to happen before the
      // unlocking call, which may set or clear the thread's error object itself.
      if (GetErrorInfo(0, &error) != S_OK) error = nullptr;
      static_cast<void>(customization->UnLockObject());
      SetErrorInfo(0, error);
      // The exception object takes over the reference handed to it, hence Detach; letting the
      // smart pointer keep it as well would release it twice.
      throw _com_error(hr, error.Detach());
    }
    // Done only after the commit succeeded and before unlocking, so that even when the unlock
    // fails the session already holds the password that was committed.
    login->SetCredential(newPassword);
    return customization->UnLockObject();
  });
}

HRESULT CKxConnection::SynchronizeFollowUps(BSTR Password) {
  return KxMethod(this, "SynchronizeFollowUps", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CLoginInfo* login = link_.UserSession() ? link_.LoginInfo() : nullptr;
    if (!login) RaiseWrongPassword();
    const CBstr password = ClearText(Password);
    if (!login->FieldCheckBypass()) RaiseWrongPassword();
    CBstr scrambled;
    // Only the scrambled form goes into the server call, and a failure here returns before the
    // server is reached.
    const HRESULT hr = Global::ObfuscatePassword(scrambled, password.GetString(), password.GetLength());
    if (FAILED(hr)) return hr;
    Global::ServerCalls(link_).SynchronizeFollowUps(CComBSTR(scrambled.GetString()));
    return S_OK;
  });
}

// Not logged (the request carries the password); the transport's log masks its PASSW item.
HRESULT CKxConnection::ConnectToVCSAs(BSTR UserName, BSTR Password, BSTR CopyDesStep) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    // Runs before the session test, so an unreadable password is reported even when there is no
    // session.
    const CBstr password = ClearText(Password);
    CLoginInfo* login = link_.UserSession() ? link_.LoginInfo() : nullptr;
    if (!login) RaiseNoUserSession();
    if (!login->FieldCheckBypass()) RaiseWrongPassword();
    CFRec request;
    // Null arguments are sent as empty items, so the request carries all three names in every
    // case.
    request.AddItem(u"USER", UserName ? UserName : u"");
    request.AddItem(u"PASSW", password.GetString());
    request.AddItem(u"COPYDESSTEP", CopyDesStep ? CopyDesStep : u"");
    Global::ServerCalls(link_).UpdateVCSUser(CComBSTR(request.GetRecordString().GetString()));
    return S_OK;
  });
}
