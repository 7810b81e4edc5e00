// Support of the API classes' tests against the loopback protocol server: COM strings, a
// recording progress sink, and a fixture that makes one API object and brings it to a state
// (validated, initialised, logged in) through its own members.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "support/registry_settings.h"
#include "support/server/protocol_server.h"

namespace kxtest {

class Bstr {
 public:
  explicit Bstr(std::u16string_view text = {}) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

class OutBstr {
 public:
  ~OutBstr() { SysFreeString(text_); }
  BSTR* operator&() { return &text_; }
  std::u16string Text() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }
  bool IsNull() const { return text_ == nullptr; }

 private:
  BSTR text_ = nullptr;
};

// The description of the calling thread's error information ("<none>" without one).
std::u16string ErrorDescription();
std::string ErrorText();

// The record KxapiInit and KxapiInitEx take, naming the server address.
std::u16string InitRecord(const std::string& serverAddress);
WireAnswer TextAnswer(const std::string& text);
WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText);

// A progress sink of the event interface Notify that counts what it gets.
template <class Notify>
class CountingSink : public Notify, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CountingSink)
    COM_INTERFACE_ENTRY(Notify)
  END_COM_MAP()

  static CComPtr<CountingSink> Make() {
    CComObject<CountingSink>* sink = nullptr;
    CComObject<CountingSink>::CreateInstance(&sink);
    return CComPtr<CountingSink>(sink);
  }
  HRESULT OnProgress(LONG, LONG, BSTR) override {
    ++progress;
    return S_OK;
  }
  HRESULT OnDataAvailable(ULONG) override {
    ++dataAvailable;
    return S_OK;
  }
  HRESULT OnServerProgress(LONG, BSTR) override { return S_OK; }
  HRESULT OnMessage(BSTR) override { return S_OK; }

  std::atomic<int> progress{0};
  std::atomic<int> dataAvailable{0};
};

// One API object of class T (TJWebRemApiLink or TJWebDomApi) and the server. No keep-alive
// thread unless a test asks for one.
template <class T>
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"N");
    api_ = Make();
    ASSERT_TRUE(api_);
  }
  void TearDown() override {
    if (api_) api_->KxapiRelease();
    api_ = nullptr;
  }

  static CComPtr<T> Make() {
    CComObject<T>* object = nullptr;
    if (FAILED(CComObject<T>::CreateInstance(&object))) return {};
    return CComPtr<T>(object);
  }
  std::string ServerAddress() const { return server_.BaseUrl() + "/znbin"; }

  void Validate() {
    OutBstr nonce;
    ASSERT_EQ(api_->GetNonce(&nonce), S_OK);
    ASSERT_EQ(api_->Validate(Bstr(nonce.Text())), S_OK);
  }
  // Validated and initialised with KxapiInitEx.
  void Initialise() {
    Validate();
    server_.Enqueue("GetServerSettings", TextAnswer("settings"));
    OutBstr settings;
    ASSERT_EQ(api_->KxapiInitEx(Bstr(InitRecord(ServerAddress())), &settings), S_OK) << ErrorText();
  }
  void LogIn(long long sessionId = 31, const std::string& sessionText = "s31") {
    Initialise();
    server_.Enqueue("Login", LoginAnswer(sessionId, sessionText));
    OutBstr response;
    ASSERT_EQ(api_->Login(Bstr(u"login-record"), &response), S_OK) << ErrorText();
  }

  ProtocolServer server_;
  CComPtr<T> api_;
};

}  // namespace kxtest
