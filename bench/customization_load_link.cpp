/*
 * Brings up a logged-in client against an in-process server and takes it down again. The
 * constructor makes the temporary root and the server, then the transport, binds the link to it,
 * initializes and logs in, and last enters the session's project in the project map. Each server
 * answer is queued before the call that needs it. Fetch then sends single calls over the finished
 * link, and the destructor undoes the steps while the server still runs.
 */
#include "customization_load_link.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "api/jweb_rem_api_link.h"
#include "connection/login_info.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/registry.h"
#include "kx/root.h"
#include "runtime/constants/project_map.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace custbench {

// Any success code passes, S_FALSE included. E_FAIL at "Login" throws "Login failed: 0x80004005";
// a message over 127 characters is cut.
void RequireOk(HRESULT hr, const char* step) {
  if (SUCCEEDED(hr)) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s failed: 0x%08X", step, static_cast<unsigned>(hr));
  throw std::runtime_error(text);
}

// BenchLink declares its root first, so it is made before the server and the link and removed
// after them, even when the constructor throws midway.
struct BenchLink::PlatformRoot {
  PlatformRoot() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxbench-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary platform root");
    path = pattern;
    setenv("KX_PLATFORM_ROOT", path.c_str(), 1);
    KxSetPlatformRoot(path);
  }
  ~PlatformRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

namespace {

// No keep-alive pings: the timed loops meet no call of the ping thread.
void TurnPingsOff() {
  HKEY key = nullptr;
  RequireOk(HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB", 0, nullptr,
                                               REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr)),
            "RegCreateKeyExW");
  const char16_t value[] = u"N";
  const LSTATUS written =
      RegSetValueExW(key, u"PING_ENABLE", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  // Closed before the result is checked, so that a failed write does not leak the key.
  RegCloseKey(key);
  RequireOk(HRESULT_FROM_WIN32(written), "RegSetValueExW");
}

CBstr Text(const std::string& utf8) {
  const std::u16string text = KxFromUtf8(utf8);
  return CBstr(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

// A long-running server: it keeps no record of the calls and few answers for polls.
BenchLink::BenchLink()
    : root_(std::make_unique<PlatformRoot>()),
      server_(std::make_unique<kxtest::ProtocolServer>(
          kxtest::ProtocolOptions{.keepCalls = false, .maxStoredAnswers = 16})) {
  TurnPingsOff();
  CComObject<TJWebRemApiLink>* object = nullptr;
  RequireOk(CComObject<TJWebRemApiLink>::CreateInstance(&object), "CreateInstance");
  // CreateInstance returns the object with no reference counted; this pointer takes the first one.
  CComPtr<TJWebRemApiLink> transport(object);
  CComBSTR nonce;
  RequireOk(transport->GetNonce(&nonce), "GetNonce");
  RequireOk(transport->Validate(nonce), "Validate");
  api_ = transport.p;

  Global::CreateProjectMap();
  link_.BindTransport(api_);
  const std::string address = server_->BaseUrl() + "/znbin";
  server_->Enqueue("GetServerSettings", kxtest::TextAnswer(kxtest::kSettingsAnswer));
  BSTR reply = nullptr;
  // The link reports failure by throwing _com_error, which is not a std::exception; RequireOk
  // turns it into the std::runtime_error that callers catch.
  try {
    link_.KxapiInitEx(CComBSTR(KxFromUtf8(kxtest::WriteFieldRecord({{"SERVER", address}}))), &reply, nullptr);
  } catch (const _com_error& error) {
    RequireOk(error.Error(), "KxapiInitEx");
  }
  SysFreeString(reply);
  server_->Enqueue("Login", kxtest::LoginAnswer(31, "s31"));
  CComBSTR response;
  RequireOk(api_->Login(CComBSTR(u"login-record"), &response), "Login");

  auto* loginInfo = new CLoginInfo(Text(address), u"bench", u"", 0, 45000.25, u"", u"31", u"s31", u"");
  link_.Context()->SetLoginInfo(loginInfo);
  // The session is built on the login info, so that comes first here and is released last in the
  // destructor.
  auto* session =
      new CKxUserSession(loginInfo, u"7", u"localhost", u"DEFAULT", u"Bench", u"bench_db", u"1", u"", false, u"");
  link_.Context()->SetUserSession(session);
  projectKey_ = session->ProjectKey();
  CFRec record;
  record.AddItem(u"DATACONST", CFRec().GetRecordString());
  RequireOk(Global::EnterProjectMap(projectKey_, record.GetRecordString(), false), "EnterProjectMap");
}

// The order matters: the project is left while its session exists, and Logout needs the server,
// which therefore goes last. An exception must not leave a destructor, hence the catch.
BenchLink::~BenchLink() {
  try {
    if (link_.UserSession()) link_.DisconnectProject(false);
  } catch (const _com_error&) {
    std::fprintf(stderr, "leaving the benchmark's project failed\n");
  }
  link_.ReleaseUserSession();
  link_.ReleaseLoginInfo();
  link_ = CRemApiLinkXPtr();
  if (api_) {
    server_->Enqueue("Logout", kxtest::EmptyAnswer());
    api_->Logout();
    api_->KxapiRelease();
    api_ = nullptr;
  }
  server_.reset();
}

std::u16string BenchLink::Fetch(const char16_t* function) {
  CComBSTR reply;
  try {
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(function), CComBSTR(u""), &reply);
  } catch (const _com_error& error) {
    RequireOk(error.Error(), "GenericFRecCall");
  }
  // A null reply gives an empty string; taking the length from the BSTR keeps embedded null
  // characters.
  const BSTR text = reply;
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

}  // namespace custbench
