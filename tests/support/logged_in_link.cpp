/*
 * Loads the transport module, registers it for the current user and drives one object of it
 * through nonce validation, initialisation and login against the loopback server, then through
 * logout and release. Each server answer is queued just before the call that consumes it. Open
 * keeps the object in a local until login has succeeded, so a non-null `api_` means there is a
 * session for Close to end. The module stays loaded until destruction, so CanUnloadNow can still
 * be asked after Close.
 */
#include "support/logged_in_link.h"

#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/errorinfo.h"
#include "kx/registry.h"
#include "support/build_file.h"
#include "support/server/field_record.h"
#include "support/thread_waiting.h"

namespace kxtest {

namespace {

// The description of the thread's error information, for the message of a failed step.
std::string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  // GetErrorInfo empties the thread's slot, so the description can be read only once per failure.
  if (GetErrorInfo(0, &info) != S_OK || !info) return "<no error information>";
  BSTR description = nullptr;
  info->GetDescription(&description);
  return KxToUtf8(TakeText(description));
}

// The transport's setting under the user's "Software\Brindle\Corvana\<section>" key.
void WriteTransportSetting(const char16_t* section, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(u"Software\\Brindle\\Corvana\\") + section;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating null: "N" gives (1 + 1) * 2 = 4.
  const LSTATUS written = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  // Closed before the result is asserted, because a failed ASSERT returns at once.
  RegCloseKey(key);
  ASSERT_EQ(written, ERROR_SUCCESS);
}

}  // namespace

LoggedInLink::LoggedInLink(ProtocolOptions serverOptions) : server_(std::move(serverOptions)) {}

LoggedInLink::~LoggedInLink() {
  // The object's code lives in the module, so the object has to be released before FreeLibrary.
  if (api_) Close();
  if (module_) FreeLibrary(module_);
}

std::u16string LoggedInLink::InitRecord() const {
  return KxFromUtf8(WriteFieldRecord({{"SERVER", ServerAddress()}}));
}

HRESULT LoggedInLink::CanUnloadNow() const {
  auto canUnload = module_ ? KxGetProcAddress<LPFNCANUNLOADNOW>(module_, "DllCanUnloadNow") : nullptr;
  // Without a module or its export the answer is E_UNEXPECTED, which cannot pass for the S_OK that
  // Close waits for.
  return canUnload ? canUnload() : E_UNEXPECTED;
}

void LoggedInLink::Register() {
  module_ = LoadLibraryW(KxFromUtf8(FERRANT_LIBRARY_PATH).c_str());
  ASSERT_NE(module_, nullptr) << "cannot load " << FERRANT_LIBRARY_PATH;
  auto registerForUser = KxGetProcAddress<LPFNREGISTERSERVER>(module_, "HKCUDllRegisterServer");
  ASSERT_NE(registerForUser, nullptr);
  ASSERT_EQ(registerForUser(), S_OK);
}

void LoggedInLink::Open(const LoggedInLinkOptions& options) {
  if (!options.keepAlivePings) {
    WriteTransportSetting(u"WEB", u"PING_ENABLE", u"N");
    // A fatal failure in a helper returns only from that helper, so Open has to check for it and
    // stop by itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (!module_) Register();
  if (::testing::Test::HasFatalFailure()) return;

  CComPtr<IKxServerApi4> api;
  ASSERT_EQ(CoCreateInstance(CLSID_JWebRemApiLink, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<IKxServerApi4>(),
                             reinterpret_cast<void**>(&api)),
            S_OK);

  // The transport serves only a caller that hands back the nonce it gave out.
  CComPtr<IQuillonAuthorization> authorization;
  ASSERT_EQ(api.QueryInterface(&authorization), S_OK);
  OutBstr nonce;
  ASSERT_EQ(authorization->GetNonce(&nonce), S_OK);
  ASSERT_FALSE(nonce.Text().empty());
  ASSERT_EQ(authorization->Validate(nonce.Get()), S_OK) << ErrorDescription();

  server_.Enqueue("GetServerSettings", TextAnswer(kSettingsAnswer));
  OutBstr settings;
  ASSERT_EQ(api->KxapiInitEx(Bstr(InitRecord()), &settings), S_OK) << ErrorDescription();
  ASSERT_EQ(settings.Utf8(), kSettingsAnswer);

  server_.Enqueue("Login", LoginAnswer(options.sessionId, options.sessionText));
  OutBstr response;
  ASSERT_EQ(api->Login(Bstr(u"login-record"), &response), S_OK) << ErrorDescription();
  ASSERT_EQ(response.Utf8(), kLoginResponse);
  // Reached only when every step passed; an earlier ASSERT returns with `api_` still null and the
  // local releases the object.
  api_ = std::move(api);
}

void LoggedInLink::Close() {
  if (!api_) return;
  // Emptying `api_` first makes a later Close, including the destructor's, return early even when
  // a step below fails.
  CComPtr<IKxServerApi4> api = std::move(api_);
  const size_t logouts = server_.CallCount("Logout");
  // Queued behind any answer a test has already put there, so a scripted refusal is met first.
  server_.Enqueue("Logout", EmptyAnswer());
  // The checks from here on are EXPECT, not ASSERT, so a refused logout still goes on to
  // KxapiRelease and the final release.
  EXPECT_EQ(api->Logout(), S_OK) << ErrorDescription();
  EXPECT_EQ(server_.CallCount("Logout"), logouts + 1) << "the server saw no Logout";
  EXPECT_EQ(api->KxapiRelease(), S_OK);
  // This reference must go before the wait, or the link itself would keep the module from
  // answering S_OK.
  api = nullptr;
  // A worker thread (a command's, the customization loader's) may still be dropping its clone of
  // the transport as it ends, after its owner has let it go: wait for that, not for a leak.
  EXPECT_TRUE(kx::test::WaitUntil([this] { return CanUnloadNow() == S_OK; }))
      << "an object of the transport outlived the link";
}

}  // namespace kxtest
