#include "quillon_test_fixture.h"

#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "support/kx_record.h"
#include "support/registry_settings.h"

namespace kxtest {

std::u16string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR description = nullptr;
  info->GetDescription(&description);
  std::u16string text = description ? std::u16string(description, SysStringLen(description)) : std::u16string();
  SysFreeString(description);
  return text;
}

void QuillonTest::SetUp() {
  // No keep-alive thread unless a test asks for one.
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"N");
  object_ = TTestQuillonObject::Make();
  ASSERT_TRUE(object_);
  sink_ = TRecordingSink::Make();
  ASSERT_NE(Advise(object_.get(), static_cast<IKxProgressNotify*>(sink_.get())), 0u);
}

void QuillonTest::TearDown() {
  if (object_) object_->KxapiRelease();
  object_ = nullptr;
}

std::u16string QuillonTest::InitRecord(const std::string& server, const std::u16string& extraName,
                                       const std::u16string& extraValue) {
  TKxRecord record;
  record.Add(u"SERVER", KxFromUtf8(server));
  if (!extraName.empty()) record.Add(extraName, extraValue);
  record.Add(u"client_machine", u"HOST");
  return record.GetText();
}

WireAnswer QuillonTest::LoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval,
                                    long long onlyPingTimeout) {
  return {.packets = {FinalAnswer({TypedItem::Str("login-response"), TypedItem::Pint(sessionId),
                                   TypedItem::Str(sessionText), TypedItem::Pint(pingInterval),
                                   TypedItem::Pint(onlyPingTimeout)})}};
}

WireAnswer QuillonTest::TextAnswer(const std::string& text) { return {.packets = {FinalAnswer({TypedItem::Str(text)})}}; }

void QuillonTest::Initialise() {
  OutBstr nonce;
  ASSERT_EQ(object_->GetNonce(&nonce), S_OK);
  ASSERT_EQ(object_->Validate(Bstr(nonce.Text())), S_OK);
  server_.Enqueue("GetServerSettings", TextAnswer("settings-record"));
  OutBstr settings;
  ASSERT_EQ(object_->KxapiInitEx(Bstr(InitRecord(ServerAddress())), &settings), S_OK) << KxToUtf8(ErrorDescription());
  ASSERT_EQ(settings.Text(), u"settings-record");
}

void QuillonTest::LogIn(long long sessionId, const std::string& sessionText, long long pingInterval,
                        long long onlyPingTimeout) {
  Initialise();
  server_.Enqueue("Login", LoginAnswer(sessionId, sessionText, pingInterval, onlyPingTimeout));
  OutBstr response;
  ASSERT_EQ(object_->Login(Bstr(u"login-record"), &response), S_OK) << KxToUtf8(ErrorDescription());
  ASSERT_EQ(response.Text(), u"login-response");
}

}  // namespace kxtest
