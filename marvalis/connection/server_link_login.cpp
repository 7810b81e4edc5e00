// The login requests of the server link and the reading of the login answer into the context.
#include "connection/server_link_login.h"

#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection/link_connection.h"
#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/format.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/set_error_info.h"
#include "runtime/helpers/client_version.h"
#include "runtime/ids/date_values.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/utils/password_obfuscation.h"

namespace {

constexpr WCHAR kSuperPrefix[] = u"super@";
// The number of characters in "super@"; it must change together with the prefix.
constexpr int kSuperPrefixLength = 6;

// String-table ids of the login's messages.
constexpr UINT kLoginEmptyValueMessage = 222;       // "Empty <%s> is not allowed"
constexpr UINT kVersionMismatchMessage = 676;  // the client's and the server's versions

// E_INVALIDARG "Empty <field> is not allowed", published as error information.
HRESULT LoginEmptyValueError(const WCHAR* field) {
  const CBstrFromResourceId format(kLoginEmptyValueMessage);
  const std::u16string message = KxFormat(format.GetString(), field);
  return Global::MakeError(E_INVALIDARG, message.c_str(), GUID_NULL, GUID_NULL);
}

// The connection's own access interface, through the context's connection.
HRESULT ConnectionAccess(const CRemApiLinkXPtr& link, CComPtr<_IKxConnectionAccess>& access) {
  ILinkConnection* connection = link.Context() ? link.Context()->Connection() : nullptr;
  if (!connection) {
    return Global::MakeError(E_POINTER, u"The client's version is unknown: the server link has no connection.",
                             GUID_NULL, GUID_NULL);
  }
  CComPtr<IDispatch> object;
  HRESULT hr = connection->ConnectionObject(&object);
  if (FAILED(hr)) return hr;
  // Covers a call that reports success but hands out no object.
  if (!object) return E_POINTER;
  return object->QueryInterface(&access);
}

}  // namespace

namespace Global {

// Position 0 is the test, not mere presence: "super@Web" is privileged, "my-super@Web" is found at
// 3 and is not.
bool IsPrivilegedClientType(const CBstr& clientType) { return clientType.Find(kSuperPrefix) == 0; }

// "super@Web" becomes "Web" by cutting the first 6 characters; a type without the prefix comes
// back unchanged.
CBstr StripSuperPrefix(const CBstr& clientType) {
  return IsPrivilegedClientType(clientType) ? clientType.Mid(kSuperPrefixLength) : clientType;
}

HRESULT LoginWithPassword(CBstr& reply, BSTR password, const CRemApiLinkXPtr& link, const CBstr& serverAddress,
                          BSTR userName, BSTR clientType, bool retrieveAdditionalInfo) {
  const CBstr user = KxBstrText(userName);
  if (user.IsBlank()) return LoginEmptyValueError(u"User Name");
  const CBstr type = KxBstrText(clientType);
  // Worked out from the type as given: the request carries only the stripped one, so the answer
  // cannot tell it later.
  const bool privileged = IsPrivilegedClientType(type);

  CBstr clear = KxBstrText(password);
  // A password of blanks counts as none, both in the request and in the login info made below.
  if (clear.IsBlank()) clear = CBstr();
  CBstr scrambled;
  HRESULT hr = ObfuscatePassword(scrambled, clear.GetString(), clear.GetLength());
  if (FAILED(hr)) return MakeError(hr, u"The password cannot be prepared for the login.", GUID_NULL, GUID_NULL);

  CFRec request;
  request.AddItem(u"USER_NAME", user);
  request.AddItem(u"PASSWORD", scrambled);
  request.AddItem(u"CLIENTTYPE", StripSuperPrefix(type));
  // The item's presence is the signal; its value stays empty.
  if (retrieveAdditionalInfo) request.AddItem(u"RETRIEVE_ADDITIONAL_INFO", u"");

  CBstr answer;
  hr = link.Login(request, answer, serverAddress);
  // Leaves before ReadLoginReply, so the earlier login info and the caller's reply stay untouched.
  if (FAILED(hr)) return hr;
  ReadLoginReply(link, answer, serverAddress, clear, privileged);
  reply = answer;
  return hr;
}

HRESULT LoginWithToken(const CRemApiLinkXPtr& link, const CBstr& serverAddress, BSTR token,
                       const CBstr& clientType) {
  const CBstr tokenText = KxBstrText(token);
  if (tokenText.IsBlank()) return LoginEmptyValueError(u"Authentication Token");
  CFRec request;
  request.AddItem(u"AUTHENTICATION_TOKEN", tokenText);
  request.AddItem(u"CLIENTTYPE", StripSuperPrefix(clientType));
  CBstr answer;
  HRESULT hr = link.Login(request, answer, serverAddress);
  if (FAILED(hr)) return hr;
  // There is no password in this login, so the credential is empty. The kind still comes from the
  // unstripped client type.
  ReadLoginReply(link, answer, serverAddress, CBstr(), IsPrivilegedClientType(clientType));
  return S_OK;
}

HRESULT CheckServerVersion(const CBstr& reply, const CBstr& serverAddress, LONG major, LONG minor, LONG minorMinor,
                           LONG build) {
  CFRec record(reply);
  static_cast<void>(record.ReadRecord());
  if (!record.IsAttribute(u"ZEL_VERSION_ERROR")) return S_OK;
  const CBstrFromResourceId format(kVersionMismatchMessage);
  const CBstr siteVersion = record.GetValue(u"SITE_VERSION");
  const CBstr siteBuild = record.GetValue(u"SITE_BUILD_NUMBER");
  // The order and types of these arguments must match the placeholders of message 676: address,
  // four numbers, two texts.
  const std::u16string message = KxFormat(format.GetString(), serverAddress.GetString(), major, minor, minorMinor,
                                          build, siteVersion.GetString(), siteBuild.GetString());
  return SetErrorInfoFromCLSID(message.c_str(), GUID_NULL, KxCodeToHResult(KxOLE_ZEL_VERSION_NOT_COMPATIBLE));
}

void ReadLoginReply(const CRemApiLinkXPtr& link, const CBstr& reply, const CBstr& serverAddress,
                    const CBstr& password, bool privileged) {
  CRemApiContext* context = link.Context();
  if (!context) return;
  CFRec record(reply);
  static_cast<void>(record.ReadRecord());
  const CBstr parameters = record.GetValue(u"KxParams");
  const DATE serverTime = TextToDate(record.GetValue(u"ServerCurrentTime"));
  const CBstr sessionId = record.GetValue(u"LOGIN_SESSION_ID");
  const CBstr sessionKey = record.GetValue(u"LOGIN_SESSION_KEY");
  const CBstr isSystem = record.GetValue(u"IS_SYSTEM");
  const CBstr userName = record.GetValue(u"USER_NAME");
  const CBstr lastLogin = record.GetValue(u"LAST_LOGIN_INFO");

  LONG loginKind = privileged ? 1 : 0;
  // Comes second so that it wins: a "super@" client whose answer says IS_SYSTEM "y" gets kind 2,
  // not 1, and ApplyDataConstants then does not set the flag for it.
  if (isSystem.CompareNoCase(u"Y") == 0) loginKind = 2;

  // Made before the old one goes, so the context is never left without one by a failure here.
  auto* loginInfo = new CLoginInfo(serverAddress, userName, password, loginKind, serverTime, parameters, sessionId,
                                   sessionKey, lastLogin);
  // The context takes over the new object. A pointer got from LoginInfo() before this call must
  // not be used after it.
  context->SetLoginInfo(loginInfo);
}

CBstr HostOfServerAddress(const CBstr& serverAddress) {
  const int slash = serverAddress.Find(u'/');
  // Without a slash nothing is cut, so "host:80" keeps its port.
  if (slash < 0) return serverAddress;
  CBstr host = serverAddress.Mid(slash + 2);
  const int pathStart = host.Find(u'/');
  // The path goes before the port is looked for, so a colon inside the path is not taken for the
  // port's.
  if (pathStart >= 0) host = host.Left(pathStart);
  const int portStart = host.Find(u':');
  if (portStart >= 0) host = host.Left(portStart);
  return host;
}

void ApplyDataConstants(const CFRec& dataConstants, const CRemApiLinkXPtr& link) {
  CLoginInfo* loginInfo = link.LoginInfo();
  if (!loginInfo) return;
  // Points into the login info itself, so writing through it changes the state that the context
  // holds.
  BYTE* flag = loginInfo->FieldCheckBypassFlag();
  // An explicit "N" beats the login kind and clears the flag even for kind 1. A missing constant
  // is not "N", so kind 1 then sets it.
  if (CBstr(dataConstants.GetValue(u"ALLOW_LEGACY_INTEGRATION_MODE")).CompareNoCase(u"N") == 0) {
    *flag = 0;
  } else if (loginInfo->LoginKind() == 1) {
    *flag = 1;
  }
}

}  // namespace Global

// Both login forms end here. The request is changed: the version items are added to it, and the
// same four numbers serve afterwards for the mismatch message.
HRESULT CRemApiLinkXPtr::Login(CFRec& request, CBstr& reply, const CBstr& serverAddress) const {
  CComPtr<_IKxConnectionAccess> access;
  HRESULT hr = ConnectionAccess(*this, access);
  if (FAILED(hr)) return hr;
  LONG major = 0, minor = 0, minorMinor = 0, build = 0;
  hr = Global::AddClientVersion(request, access, major, minor, minorMinor, build);
  if (FAILED(hr)) return hr;

  // Turned into text only now, after AddClientVersion, or the version items would be missing from
  // what is sent.
  const CBstr requestText = request.GetRecordString();
  CComBSTR out;
  // The result needs no check, as a failing call raises.
  Global::DirectServerCalls(*this).Login(CComBSTR(std::u16string_view(requestText.GetString(), requestText.GetLength())), &out);
  const CBstr answer = KxBstrText(out);
  // A version mismatch arrives inside an answer that the transport counts as a success, so it is
  // looked for before the reply is handed out.
  hr = Global::CheckServerVersion(answer, serverAddress, major, minor, minorMinor, build);
  if (FAILED(hr)) return hr;
  reply = answer;
  return S_OK;
}

// Only tells the server: the context's login info is not released here. A failing call raises, so
// a return means success.
HRESULT CRemApiLinkXPtr::Logout() const {
  Global::DirectServerCalls(*this).Logout();
  return S_OK;
}
