// The connection's login and logout: password, token and single-sign-on logins with the client
// compatibility rule, the logout that ends an open project first, and the login's state getters.
#include <string_view>

#include "connection/kx_connection.h"

#include "connection/login_info.h"
#include "connection/server_link_calls.h"
#include "connection/server_link_login.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/string_ids.h"
#include "runtime/helpers/nul_text.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/protect/protected_string.h"

namespace {

constexpr UINT kOutdatedToolText = 516;
constexpr UINT kReconnectLockedText = 362;
constexpr const WCHAR* kTokenMarker = u"TAGRIN_NRM=";
// Six characters long, the count IsOutdatedTestingTool drops with Mid; the two must change
// together.
constexpr const WCHAR* kSuperPrefix = u"super@";
constexpr const WCHAR* kSingleSignOnUser = u"SSO_USER";

// The password as given, unprotected when it is a protected text.
CBstr ClearPassword(BSTR password) {
  CBstr text(password, true);
  if (Global::UnprotectIfProtected(text) != 0)
    throw CGenException(KxOLE_GENERROR, u"The protected password cannot be read.");
  return text;
}

// A user name or password holding a NUL is refused before anything else, checked before the
// password is scrambled, which would hide the NUL from the transport. S_OK when neither does.
HRESULT RefuseNulInLogin(BSTR userName, BSTR password) {
  if (Global::HoldsNul(userName)) return Global::RefuseNul(u"user name");
  if (Global::HoldsNul(password)) return Global::RefuseNul(u"password");
  return S_OK;
}

}  // namespace

// The version counts by its leading whole number: "super@FENNICK_TEST" with "9.5" loses the
// prefix, gives 9 and is outdated, while "SW-SCENARIO" with "11.2" gives 11 and is not. An empty
// version gives 0, so either tool is then outdated. Names are compared exactly, and other client
// types pass.
bool CKxConnection::IsOutdatedTestingTool() const {
  CBstr type = clientType_;
  if (type.Find(kSuperPrefix) == 0) type = type.Mid(6);
  const LONG version = _wtol(clientVersion_.GetString());
  const std::u16string_view name(type.GetString(), static_cast<size_t>(type.GetLength()));
  if (name == u"FENNICK_TEST") return version < 10;
  if (name == u"SW-SCENARIO") return version < 11;
  return false;
}

// One of three grants is enough: the login's bypass flag, the group's mask or the nesting flag.
// Without login information the group's mask alone decides.
bool CKxConnection::PrivilegedSession() const {
  CKxUserSession* session = link_.UserSession();
  if (!session) return false;
  CLoginInfo* info = session->LoginInfo();
  if (info && *info->FieldCheckBypassFlag() != 0) return true;
  if (Global::HexMaskFirstBitSet(session->Group().GetString())) return true;
  return info && info->NestingFlag() != 0;
}

// Login and LoginEx both come through here with the connection lock held. The password is
// unprotected after the NUL, state and tool version checks have passed, so a login they refuse
// makes no clear copy of it.
HRESULT CKxConnection::PasswordLogin(BSTR userName, BSTR password, bool retrieveAdditionalInfo, CBstr& reply) {
  if (const HRESULT refused = RefuseNulInLogin(userName, password); FAILED(refused)) return refused;
  CheckState(false);
  if (IsOutdatedTestingTool())
    throw CGenException(KxOLE_FAILED_TO_AUTHENTICATE_TT_VERSION, CBstrFromResourceId(kOutdatedToolText).GetString());
  CComBSTR clear(ClearPassword(password).GetString());
  // The mode and port come from the server's parameters and must be set before the login call that
  // follows.
  Global::DirectServerCalls(link_).SetLoginMode(forceLoginSsl_, loginSslPort_);
  CComBSTR type(clientType_.GetString());
  return Global::LoginWithPassword(reply, clear, link_, serverUrl_, userName, type, retrieveAdditionalInfo);
}

HRESULT CKxConnection::Login(BSTR UserName, BSTR Password) {
  // The marker counts anywhere in the user name, and Password is then ignored. The test needs no
  // lock; the token login takes its own.
  if (CBstr(UserName, true).Find(kTokenMarker) >= 0) return LoginWithAuthenticationToken(UserName);
  return KxMethod(this, "Login", [&]() -> HRESULT {
    ObjectLock lock(this);
    CBstr reply;
    const HRESULT hr = PasswordLogin(UserName, Password, false, reply);
    if (FAILED(hr)) return hr;
    // The caller gets this call's result, so a failure code can also come from here, after the
    // login itself succeeded.
    return put_KeepConnection(keepConnection_);
  });
}

// The project descriptors come with the login's reply; a failed login hands out the list of an
// empty reply, a refused argument none.
HRESULT CKxConnection::LoginEx(BSTR UserName, BSTR Password, IList** ProjectsList) {
  if (ProjectsList) *ProjectsList = nullptr;
  return KxMethod(this, "LoginEx", [&]() -> HRESULT {
    // Checked here as well as in PasswordLogin, so a refused argument returns before the list is
    // built and leaves it null.
    if (const HRESULT refused = RefuseNulInLogin(UserName, Password); FAILED(refused)) return refused;
    ObjectLock lock(this);
    CBstr reply;
    const HRESULT hr = PasswordLogin(UserName, Password, true, reply);
    if (ProjectsList) {
      // One field of the login reply holds the descriptors as record text of its own, hence the
      // second parse in BuildProjectDescriptorList. An exception from PasswordLogin skips this
      // block and leaves the list null. A failure code from building the list is dropped: the
      // caller gets the login's result.
      CFRec record(reply);
      static_cast<void>(record.ReadRecord());
      static_cast<void>(BuildProjectDescriptorList(CBstr(record.GetValue(u"GetAllVisibleProjectDescriptors")),
                                                   ProjectsList));
    }
    return hr;
  });
}

HRESULT CKxConnection::LoginWithAuthenticationToken(BSTR Token) {
  return KxMethod(this, "LoginWithAuthenticationToken", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return Global::LoginWithToken(link_, serverUrl_, Token, clientType_);
  });
}

// Single sign-on goes through the ordinary login with a fixed user name and an empty password.
// ObjectLock must allow re-entry, as Login takes it again on the same thread.
HRESULT CKxConnection::CreateSession() {
  return KxMethod(this, "CreateSession", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    if (!externalAuthentication_)
      throw CGenException(KxOLE_GENERROR, u"Unsupported operation. External authentication is disabled.");
    CComBSTR user(kSingleSignOnUser), empty(u"");
    return Login(user, empty);
  });
}

HRESULT CKxConnection::CreateSessionEx(IList** ProjectsList) {
  if (ProjectsList) *ProjectsList = nullptr;
  return KxMethod(this, "CreateSessionEx", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    if (!externalAuthentication_)
      throw CGenException(KxOLE_GENERROR, u"Unsupported operation. External authentication is disabled.");
    CComBSTR user(kSingleSignOnUser), empty(u"");
    return LoginEx(user, empty, ProjectsList);
  });
}

// Works from the inside out: the open project, the user session, the server's logout, then the
// login information. With neither a session nor a login it answers S_OK and changes nothing.
HRESULT CKxConnection::Logout() {
  return KxMethod(this, "Logout", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    if (CKxUserSession* session = link_.UserSession(); session && !session->ProjectKey().IsEmpty()) {
      const HRESULT hr = DoDisconnect(false);
      if (FAILED(hr)) return hr;
    }
    if (link_.LoginInfo()) {
      if (link_.UserSession()) {
        link_.DisconnectProject(false);
        link_.ReleaseUserSession();
      }
      link_.Logout();
      // Released after the server's logout, so if that call throws, get_LoggedIn still answers
      // true.
      link_.ReleaseLoginInfo();
    }
    return S_OK;
  });
}

// A failed state check raises its own error and leaves pVal unwritten; it is not reported as
// VARIANT_FALSE.
HRESULT CKxConnection::get_LoggedIn(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_LoggedIn", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    *pVal = link_.LoginInfo() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CKxConnection::get_UserName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_UserName", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    // Without a login the answer is S_OK with a null text, which automation clients read as empty.
    if (CLoginInfo* info = link_.LoginInfo()) *pVal = info->UserName().AllocSysString();
    return S_OK;
  });
}

// No session gives S_OK with a null text. A session that is not privileged is refused, and so is a
// privileged one while allowReconnect_ is off. The password then leaves in protected form, unless
// the server's parameters set noScrambling_.
HRESULT CKxConnection::get_Password(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Password", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CKxUserSession* session = link_.UserSession();
    if (!session) return S_OK;
    if (!PrivilegedSession())
      throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(kNoCommandPermissionString).GetString());
    if (!allowReconnect_)
      throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(kReconnectLockedText).GetString());
    CLoginInfo* info = session->LoginInfo();
    CBstr password = info ? info->Credential() : CBstr();
    if (!noScrambling_ && Global::ProtectString(password) != 0)
      throw CGenException(KxOLE_GENERROR, u"The password cannot be protected.");
    *pVal = password.AllocSysString();
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}
