// Support of the API classes' tests against the loopback protocol server: a recording progress
// sink, and a fixture that makes one API object and brings it to a state (validated, initialised,
// logged in) through its own members.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ferrant/api_object_support.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "support/registry_settings.h"

namespace kxtest {

// The record KxapiInit and KxapiInitEx take, naming the server address.
std::u16string InitRecord(const std::string& serverAddress);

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

  void Validate() { ValidateWithNonce(*api_); }
  // Validated and initialised with KxapiInitEx.
  void Initialise() { InitialiseWith(*api_, server_, InitRecord(ServerAddress())); }
  void LogIn(long long sessionId = 31, const std::string& sessionText = "s31") {
    LogInWith(*api_, server_, InitRecord(ServerAddress()), LoginAnswer(sessionId, sessionText));
  }

  ProtocolServer server_;
  CComPtr<T> api_;
};

}  // namespace kxtest
