// Shared by the tests of the transport object and of the API classes, which all take the same
// members in the same order against the loopback protocol server: COM strings for the calls,
// the thread's error text, the answers of the handshake's server functions, and the steps that
// bring an object to a state (validated, initialised, logged in) through its own members.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/hresult.h"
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
  OutBstr() = default;
  ~OutBstr() { SysFreeString(text_); }
  OutBstr(const OutBstr&) = delete;
  OutBstr& operator=(const OutBstr&) = delete;
  BSTR* operator&() { return &text_; }
  std::u16string Text() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }
  bool IsNull() const { return text_ == nullptr; }

 private:
  BSTR text_ = nullptr;
};

// The description of the calling thread's error information ("<none>" without one), and the same
// in UTF-8 for failure messages.
std::u16string ErrorDescription();
std::string ErrorText();

// A call with one text answer value.
WireAnswer TextAnswer(const std::string& text);
// Login's answer: the response record, the session id and text, the ping interval and the
// inactivity limit.
WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval = 0,
                       long long onlyPingTimeout = 0);

// The handshake's answers as these helpers script and check them.
inline constexpr char kSettingsAnswer[] = "settings-record";
inline constexpr char kLoginResponse[] = "login-response";

// Asks the object for its nonce and validates with it.
template <class Object>
void ValidateWithNonce(Object& object) {
  OutBstr nonce;
  ASSERT_EQ(object.GetNonce(&nonce), S_OK);
  ASSERT_EQ(object.Validate(Bstr(nonce.Text())), S_OK);
}

// Validated, then initialised with KxapiInitEx and initRecord (GetServerSettings scripted).
template <class Object>
void InitialiseWith(Object& object, ProtocolServer& server, const std::u16string& initRecord) {
  ValidateWithNonce(object);
  if (::testing::Test::HasFatalFailure()) return;
  server.Enqueue("GetServerSettings", TextAnswer(kSettingsAnswer));
  OutBstr settings;
  ASSERT_EQ(object.KxapiInitEx(Bstr(initRecord), &settings), S_OK) << ErrorText();
  ASSERT_EQ(KxToUtf8(settings.Text()), kSettingsAnswer);
}

// Initialised as above, then logged in with Login answered by login.
template <class Object>
void LogInWith(Object& object, ProtocolServer& server, const std::u16string& initRecord, WireAnswer login) {
  InitialiseWith(object, server, initRecord);
  if (::testing::Test::HasFatalFailure()) return;
  server.Enqueue("Login", std::move(login));
  OutBstr response;
  ASSERT_EQ(object.Login(Bstr(u"login-record"), &response), S_OK) << ErrorText();
  ASSERT_EQ(KxToUtf8(response.Text()), kLoginResponse);
}

}  // namespace kxtest
