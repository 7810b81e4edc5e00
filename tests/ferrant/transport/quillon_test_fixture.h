// The fixture of the transport object's tests: the protocol test server, a validated test object
// with a recording sink, and helpers for the initialisation record and COM strings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "quillon_test_object.h"
#include "support/server/protocol_server.h"

namespace kxtest {

// A BSTR for the duration of a call.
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

// Takes an [out] BSTR and frees it.
class OutBstr {
 public:
  ~OutBstr() { SysFreeString(text_); }
  BSTR* operator&() { return &text_; }
  std::u16string Text() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }
  bool IsNull() const { return text_ == nullptr; }

 private:
  BSTR text_ = nullptr;
};

// The description of the calling thread's error information.
std::u16string ErrorDescription();

class QuillonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The record KxapiInit and KxapiInitEx take: "SERVER" and optional items.
  static std::u16string InitRecord(const std::string& server, const std::u16string& extraName = {},
                                   const std::u16string& extraValue = {});
  // The server address the connection hands over (the test server's base with "/znbin").
  std::string ServerAddress() const { return server_.BaseUrl() + "/znbin"; }
  // A validated object initialised with KxapiInitEx (GetServerSettings scripted).
  void Initialise();
  // Initialise, then log in with the given session id, text, ping interval and inactivity limit.
  void LogIn(long long sessionId = 77, const std::string& sessionText = "sess-77", long long pingInterval = 0,
             long long onlyPingTimeout = 0);
  static WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval,
                                long long onlyPingTimeout);
  // A call with one text answer value.
  static WireAnswer TextAnswer(const std::string& text);

  ProtocolServer server_;
  CComPtr<TTestQuillonObject> object_;
  CComPtr<TRecordingSink> sink_;
};

}  // namespace kxtest
