/*
 * Gives the engine tests their shared tools: stored settings, ready-made components, an event log
 * and a generated upload body. Settings go into the registry under the current user, where they
 * stay until the key is deleted, so a test stores them before the request that should see them.
 * EventRecorder hooks itself into a component's events and collects their names under a lock for
 * the test to read later.
 */
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "kx/net/trust.h"
#include "kx/registry.h"
#include "support/server/test_pki.h"
#include "support/transport_error.h"

namespace {

// Opens the settings key, creating it when it is absent, so a test may delete the key between
// cases and store values again. The caller must close the handle.
HKEY OpenWebKey() {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

}  // namespace

void SetWebText(const char16_t* name, const char16_t* value) {
  HKEY key = OpenWebKey();
  const std::u16string text(value);
  // The size is in bytes and includes the terminating zero: "Y" is stored as (1 + 1) * 2 = 4
  // bytes.
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetWebDWord(const char16_t* name, DWORD value) {
  HKEY key = OpenWebKey();
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::u16string Utf16(const std::string& text) { return KxFromUtf8(text); }
std::string Utf8(const std::u16string& text) { return KxToUtf8(text); }

// Failures come back as a false result plus LastError, because exceptions are turned off. ByPass
// keeps a proxy configured on the machine from taking the request. Only the server's URL is handed
// over, so the server must still be running when the request starts.
std::unique_ptr<TAdvWinHttp> MakeComponent(const kxtest::TestServer& server, const std::string& path) {
  auto http = std::make_unique<TAdvWinHttp>();
  http->SetRaiseExceptions(false);
  http->SetKeyGetProxy(TKeyGetProxy::ByPass);
  http->SetURL(Utf16(server.BaseUrl() + path));
  return http;
}

// Assigns a handler to each listed event, replacing one that was there, so a test that needs its
// own handler must set it after making the recorder. The handlers hold a pointer to this recorder,
// which must therefore outlive the component's last event.
EventRecorder::EventRecorder(TAdvHttp& http) {
  const std::pair<TNotifyEvent*, const char*> events[] = {
      {&http.OnResolvingName, "ResolvingName"},
      {&http.OnNameResolved, "NameResolved"},
      {&http.OnConnectingToServer, "ConnectingToServer"},
      {&http.OnConnectedToServer, "ConnectedToServer"},
      {&http.OnSendingRequest, "SendingRequest"},
      {&http.OnRequestSent, "RequestSent"},
      {&http.OnReceivingResponse, "ReceivingResponse"},
      {&http.OnResponseReceived, "ResponseReceived"},
      {&http.OnClosingConnection, "ClosingConnection"},
      {&http.OnConnectionClosed, "ConnectionClosed"},
      {&http.OnRedirect, "Redirect"},
      {&http.OnIntermediateResponse, "IntermediateResponse"},
      {&http.OnHeadersAvailable, "HeadersAvailable"},
      {&http.OnDataAvailable, "DataAvailable"},
      {&http.OnRequestComplete, "RequestComplete"},
      {&http.OnNeedAuth, "NeedAuth"},
      {&http.OnNeedProxyAuth, "NeedProxyAuth"},
      {&http.OnError, "Error"},
      {&http.OnStateChange, "StateChange"},
      {&http.OnExitTotal, "ExitTotal"},
  };
  for (const auto& [event, name] : events) {
    std::string eventName = name;
    *event = [this, eventName](TAdvHttp&) { Record(eventName); };
  }
}

// Takes the same lock as Count and Names, so an event may be recorded on one thread while the test
// reads on another.
void EventRecorder::Record(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  names_.push_back(name);
}

int EventRecorder::Count(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  int count = 0;
  for (const std::string& each : names_) count += each == name ? 1 : 0;
  return count;
}

// The result is a copy made under the lock, so events that arrive later do not change it.
std::vector<std::string> EventRecorder::Names() const {
  std::lock_guard<std::mutex> guard(lock_);
  return names_;
}

// The root stays trusted after the call until KxClearTrustedRootCertificates runs, which the
// fixtures do in TearDown. A failed ASSERT here leaves only this helper, not the calling test.
void TrustTestCa() {
  const std::string& pem = kxtest::TestPki::Get().CaPem();
  ASSERT_TRUE(KxAddTrustedRootCertificate(pem.data(), pem.size()));
}

// Makes the bytes from their position instead of storing them, so a large body costs no memory.
// With 10 bytes in all and a count of 4, successive calls return 4, 4, 2 and then 0. Calls that
// return 0 are counted in readCalls_ as well.
size_t PatternStream::Read(void* buffer, size_t count) {
  ++readCalls_;
  auto* bytes = static_cast<char*>(buffer);
  size_t taken = 0;
  while (taken < count && position_ < size_) bytes[taken++] = ByteAt(position_++);
  return taken;
}

void PatternStream::Write(const void*, size_t) { throw ETransportError(u"read-only test stream"); }
