// Shared by the tests of the transport object and of the API classes, which all take the same
// members in the same order against the loopback protocol server: the thread's error text and
// the steps that bring an object to a state (validated, initialised, logged in) through its own
// members. The BSTR holders and the handshake's answers are in tests/support/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "kx/codepage.h"
#include "kx/hresult.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/server/protocol_server.h"

namespace kxtest {

// The description of the calling thread's error information ("<none>" without one), and the same
// in UTF-8 for failure messages.
std::u16string ErrorDescription();
std::string ErrorText();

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
