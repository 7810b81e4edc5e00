// The connection's initialisation for a server and the life of its transport: open (normalise
// the address, create, authorise, configure, advise), read the server's parameters, close.
#include "connection/kx_connection.h"

#include "connection/connection_notice_forwarder.h"
#include "connection/event_refusal.h"
#include "connection/server_link_calls.h"
#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/helpers/client_version.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kReconnectRefusedText = 221;

// The server class of the old generation, reached for any address that is not a web address. No
// module of this system serves it.
constexpr CLSID kRemoteServerClass = {0xB8B2BF02, 0x6380, 0x11D3, {0x9D, 0xC9, 0x00, 0x10, 0x4B, 0x7A, 0xE4, 0x28}};

bool IsWebAddress(const CBstr& url) {
  CBstr lower = url;
  lower.MakeLower();
  return lower.Find(u"http://") == 0 || lower.Find(u"https://") == 0;
}

[[noreturn]] void RaiseReconnectRefused() {
  throw CGenException(KxAPI_FAILED_TO_RECONNECT, CBstrFromResourceId(kReconnectRefusedText).GetString());
}

}  // namespace

HRESULT CKxConnection::InitConnectionEx(BSTR ServerName) {
  return KxMethod(this, "InitConnectionEx", [&]() -> HRESULT {
    CComBSTR empty(u"");
    // An empty literal gives a non-null BSTR, so a null one here means the allocation failed.
    if (!empty) return E_OUTOFMEMORY;
    return InitConnection(ServerName, empty, empty);
  });
}

// DomainPswd is accepted and not used.
HRESULT CKxConnection::InitConnection(BSTR ServerName, BSTR DomainName, BSTR) {
  return KxMethod(this, "InitConnection", [&]() -> HRESULT {
    ObjectLock lock(this);
    if (!allowReconnect_) RaiseReconnectRefused();
    // A new server session gives the link a new context: the project of the old one is ended
    // first, or the project map would keep it counted for this connection.
    EndProjectQuietly();
    // Not connected from here on: the close inside OpenTransport fires no events and sends no
    // release for a transport an earlier initialisation left.
    connected_ = VARIANT_FALSE;
    HRESULT hr = OpenTransport(ServerName);
    if (FAILED(hr)) return hr;

    CFRec request;
    BuildInitRequest(request);
    domainName_ = CBstr(DomainName, true);
    // A null or empty domain becomes "DEFAULT"; a given one is kept in upper case, so "sales" is
    // stored as "SALES". get_ProjectsList later asks for the projects of this domain.
    if (domainName_.IsEmpty()) domainName_ = u"DEFAULT";
    domainName_.MakeUpper();

    CComBSTR domain(domainName_.GetString()), server(serverUrl_.GetString());
    if (Fire_OnConnectingServer(domain, server) == VARIANT_FALSE) {
      static_cast<void>(CloseTransport(false));
      Global::RaiseEventRefusal();
    }
    // A product information that does not answer leaves the version out, unreported.
    LONG major = 0, minor = 0, minorMinor = 0, build = 0;
    static_cast<void>(Global::AddClientVersion(request, this, major, minor, minorMinor, build));

    CComBSTR requestText(request.GetRecordString().GetString());
    CComBSTR reply;
    link_.KxapiInitEx(requestText, &reply, this);
    ReadServerParameters(reply);
    // Both flags are set after the reply is read, so an exception before this point leaves them
    // false and no KxapiRelease is owed. They precede the event so that a listener calling back
    // finds the connection open.
    connected_ = VARIANT_TRUE;
    initialised_ = VARIANT_TRUE;
    Fire_OnConnectServer();
    return S_OK;
  });
}

void CKxConnection::BuildInitRequest(CFRec& request) {
  request.AddItem(u"SERVER", serverUrl_);
  // The two test items go in together or not at all: an option of -1 or an empty profile leaves
  // both out, while an option of 0 is sent.
  if (!unitTestProfile_.IsEmpty() && unitTestOption_ != -1) {
    request.AddLong(u"UnitTest", unitTestOption_);
    request.AddItem(u"FilePath", unitTestProfile_);
  }
  // The name the transport sends at login; a failed lookup gives an empty text.
  request.AddItem(u"client_machine", ComputerName());
}

HRESULT CKxConnection::ReleaseConnection() {
  return KxMethod(this, "ReleaseConnection", [&]() -> HRESULT {
    ObjectLock lock(this);
    if (!allowReconnect_) RaiseReconnectRefused();
    EndProjectQuietly();
    // The errors CloseTransport catches come back as a code, so the monitor is unregistered even
    // after such a failure and the caller still gets the close's result.
    const HRESULT hr = CloseTransport(true);
    MonitorRegister(false);
    return hr;
  });
}

HRESULT CKxConnection::OpenTransport(BSTR serverName) {
  serverUrl_ = CBstr(serverName, true);
  if (serverUrl_.IsEmpty()) serverUrl_ = ModuleServerUrl();
  serverUrl_ = NormalizeServerUrl(serverUrl_);
  // connected_ must be false by now, as InitConnection makes it: the close then returns at its
  // first test. With connected_ true it would go on to empty the serverUrl_ set just above.
  HRESULT hr = CloseTransport(true);
  if (FAILED(hr)) return hr;
  MonitorServerName(serverName);
  MonitorRegister(true);

  // One transport at a time: the one an earlier initialisation left goes first.
  UnadviseProgressSink();
  // The switch is put back to the value found, not simply to false, so a caller that had it set
  // keeps it.
  const bool skipped = link_.SkipsSessionCheck();
  link_.SetSkipSessionCheck(true);
  link_.BindTransport(nullptr);
  link_.SetSkipSessionCheck(skipped);
  // The new transport has had no KxapiInitEx yet, so a close before InitConnection finishes must
  // not send it a release.
  initialised_ = VARIANT_FALSE;

  hr = CreateTransport();
  if (FAILED(hr)) return hr;
  AdviseProgressSink();
  return S_OK;
}

// A web address creates CLSID_JWebRemApiLink on this machine; other text names a machine, so
// "apphost" asks for kRemoteServerClass on "\\apphost"; an empty address asks for that class with
// no machine named. Authorisation comes before the binding, so an error thrown there leaves link_
// without the new transport.
HRESULT CKxConnection::CreateTransport() {
  MULTI_QI result = {&KxIidOf<IKxServerApi4>(), nullptr, S_OK};
  HRESULT hr = S_OK;
  const bool web = !serverUrl_.IsEmpty() && IsWebAddress(serverUrl_);
  if (web) {
    const DWORD context = Global::GetModuleValues().outProcQuillon != 0 ? CLSCTX_LOCAL_SERVER : CLSCTX_INPROC_SERVER;
    hr = CoCreateInstanceEx(CLSID_JWebRemApiLink, nullptr, context, nullptr, 1, &result);
  } else if (!serverUrl_.IsEmpty()) {
    CBstr machine = u"\\\\";
    machine += serverUrl_;
    COSERVERINFO server = {0, const_cast<LPWSTR>(machine.GetString()), nullptr, 0};
    hr = CoCreateInstanceEx(kRemoteServerClass, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1, &result);
  } else {
    hr = CoCreateInstanceEx(kRemoteServerClass, nullptr, CLSCTX_ALL, nullptr, 1, &result);
  }
  CComPtr<IKxServerApi4> api;
  // Attach takes over the reference the creation call returned without adding one, and stands
  // before the checks so that each early return releases it.
  api.Attach(static_cast<IKxServerApi4*>(result.pItf));
  if (FAILED(hr)) return hr;
  if (FAILED(result.hr)) return result.hr;
  if (web) AuthorizeTransport(api);
  link_.BindTransport(api);
  return ConfigureTransport();
}

void CKxConnection::AuthorizeTransport(IKxServerApi4* transport) {
  CComPtr<IQuillonAuthorization> authorization;
  if (FAILED(transport->QueryInterface(KxIidOf<IQuillonAuthorization>(), reinterpret_cast<void**>(&authorization))) ||
      !authorization)
    return;
  CComBSTR nonce;
  KxRaising<IQuillonAuthorization>(authorization).GetNonce(&nonce);
  KxRaising<IQuillonAuthorization>(authorization).Validate(nonce);
}

// Progress notices are optional: a missing interface or a failed Advise ends this quietly and the
// connection goes on without them. The transport must already be bound, since it is read back from
// link_.
void CKxConnection::AdviseProgressSink() {
  UnadviseProgressSink();
  IKxServerApi4* transport = link_.ServerApiForOneCall();
  if (!transport || !forwarder_) return;
  CComPtr<IConnectionPointContainer> container;
  if (FAILED(transport->QueryInterface(KxIidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&container))) ||
      !container)
    return;
  CComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(KxIidOf<IKxProgressNotify>(), &point)) || !point) return;
  DWORD cookie = 0;
  if (FAILED(point->Advise(static_cast<IKxProgressNotify*>(forwarder_), &cookie))) return;
  // Stored after Advise succeeded, so a set progressPoint_ means progressCookie_ is valid for it;
  // UnadviseProgressSink relies on that pair.
  progressPoint_ = point;
  progressCookie_ = cookie;
}

// A second call does nothing, as the first clears the point. It runs before the transport is let
// go because the connection point holds a reference to forwarder_ until Unadvise.
void CKxConnection::UnadviseProgressSink() {
  if (progressPoint_) progressPoint_->Unadvise(progressCookie_);
  progressPoint_.Release();
  progressCookie_ = 0;
}

HRESULT CKxConnection::CloseTransport(bool fireEvents) {
  try {
    CloseTransportSteps(fireEvents);
    return S_OK;
  } catch (const CGenException& error) {
    return Global::MakeKxError(error.Code(), error.Message().GetString(), CLSID_KxConnection, IID_IKxConnection);
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, CLSID_KxConnection, IID_IKxConnection);
  }
}

void CKxConnection::CloseTransportSteps(bool fireEvents) {
  if (!connected_ || !link_.ServerApiForOneCall()) return;
  // The listener is asked while the address, the domain and the transport are all still in place.
  if (fireEvents && Fire_OnDisconnectingServer() == VARIANT_FALSE) Global::RaiseEventRefusal();
  connected_ = VARIANT_FALSE;
  serverUrl_.Empty();
  domainName_.Empty();
  UnadviseProgressSink();
  if (initialised_) {
    // Sent while the transport is still bound, and skipped for one whose initialisation did not
    // complete.
    Global::DirectServerCalls(link_).KxapiRelease();
    initialised_ = VARIANT_FALSE;
  }
  const bool skipped = link_.SkipsSessionCheck();
  link_.SetSkipSessionCheck(true);
  link_.BindTransport(nullptr);
  link_.SetSkipSessionCheck(skipped);
  if (fireEvents) Fire_OnDisconnectServer();
}

// Later calls depend on these values: PasswordLogin passes forceLoginSsl_ and loginSslPort_ on,
// CreateSession needs externalAuthentication_, and get_Password looks at noScrambling_.
// InitConnection holds the connection lock while they are written.
void CKxConnection::ReadServerParameters(BSTR reply) {
  CFRec record(CBstr(reply, true));
  static_cast<void>(record.ReadRecord());
  forceLoginSsl_ = record.GetBoolValue(u"FORCE_LOGIN_SSL_MODE");
  ssprEnabled_ = record.GetBoolValue(u"IS_SSPR_ENABLED");
  noScrambling_ = record.GetBoolValue(u"DISABLE_PASSWORD_ZEL_ENCRYPTION");
  asyncMail_.store(record.GetBoolValue(u"ASYNC_MAIL_ENABLED"));
  externalAuthentication_ = record.GetBoolValue(u"EXTERNAL_AUTH_MODE");
  versionCompatible_ = record.GetBoolValue(u"ZEL_VERSION_COMPATIBLE");
  loginSslPort_ = record.GetLongValue(u"LOGIN_SSL_PORT");
  loginMetadata_ = record.GetValue(u"LOGIN_METADATA");
  supportedTestTypes_ = record.GetValue(u"SUPPORTED_TEST_TYPES");
  brand_ = record.GetValue(u"BRAND");
  brandDisplayName_ = record.GetValue(u"BRAND_DISPLAY_NAME");
  serverAddress_ = record.GetValue(u"SERVER_ADDRESS");
  if (monitor_) {
    ApplyMonitorConfiguration(record);
    MonitorServerTime(record);
  }
  CopyServerSettings(record);
}
