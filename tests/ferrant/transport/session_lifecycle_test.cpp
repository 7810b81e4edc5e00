// The transport object's session calls against a server that misbehaves: answers cut on the way
// before login, rejected answers that carry session secrets, and where the statistics are logged.
#include <string>
#include <vector>

#include "ferrant/transport_log_capture.h"
#include "kx/hresult.h"
#include "quillon_test_fixture.h"

namespace kxtest {
namespace {

using SessionLifecycleTest = QuillonTest;

struct Cut {
  const char* name;
  std::optional<size_t> dropAfterBodyBytes;
  bool insidePayload;
};
const Cut kCuts[] = {
    {"before the packet header's end", 6, false},
    {"inside the payload", std::nullopt, true},
};

WireAnswer CutShort(WireAnswer answer, const Cut& cut) {
  answer.dropAfterBodyBytes = cut.dropAfterBodyBytes;
  answer.dropInsideFinalPayload = cut.insidePayload;
  return answer;
}

// Before login the requests are safe to repeat: a first answer lost on the way is asked for
// again, and the call's outs are those of the second answer.
TEST_F(SessionLifecycleTest, InitAndLoginSucceedWhenTheirFirstAnswerIsCut) {
  for (const Cut& cut : kCuts) {
    SCOPED_TRACE(cut.name);
    object_->KxapiRelease();
    object_ = TTestQuillonObject::Make();
    ValidateWithNonce(*object_);
    server_.ClearCalls();

    server_.Enqueue("GetServerSettings", CutShort(TextAnswer("settings of the broken attempt"), cut));
    server_.Enqueue("GetServerSettings", TextAnswer("settings of the second attempt"));
    OutBstr settings;
    ASSERT_EQ(object_->KxapiInitEx(Bstr(InitRecord(ServerAddress())), &settings), S_OK) << ErrorText();
    EXPECT_EQ(settings.Text(), u"settings of the second attempt");
    EXPECT_EQ(server_.CallCount("GetServerSettings"), 2u);

    server_.Enqueue("Login", CutShort(LoginAnswer(11, "session-of-the-broken-attempt"), cut));
    server_.Enqueue("Login", LoginAnswer(22, "session-of-the-second-attempt"));
    OutBstr response;
    ASSERT_EQ(object_->Login(Bstr(u"login-record"), &response), S_OK) << ErrorText();
    EXPECT_EQ(KxToUtf8(response.Text()), kLoginResponse);
    EXPECT_EQ(object_->LoginSessionId(), 22);
    EXPECT_EQ(object_->SessionText(), u"session-of-the-second-attempt");
    EXPECT_EQ(server_.CallCount("Login"), 2u);
    const std::vector<ServerCall> logins = server_.CallsOf("Login");
    EXPECT_EQ(logins[0].record, logins[1].record) << "the same request, sent again";
  }
}

// A login or token answer that the client rejects still holds the session's secrets: no line
// of the log shows them, while the log tells which call failed and why.
TEST_F(SessionLifecycleTest, RejectedAnswersLeaveNoSessionSecretInTheLog) {
  TransportLogForTest log;
  ASSERT_TRUE(TransportLogForTest::Enabled());
  const std::vector<std::string> secrets = {"sess-Text-Secret-41", "key-Answer-Secret-42", "tarn-Token-Secret-43",
                                            "grendi-Token-Secret-44"};
  const auto loginAnswer = [] {
    return AnswerRecord({TypedItem::Str("{LOGIN_SESSION_KEY:key-Answer-Secret-42}"), TypedItem::Pint(41),
                         TypedItem::Str("sess-Text-Secret-41"), TypedItem::Pint(0), TypedItem::Pint(0)});
  };
  struct Case {
    const char* name;
    Packet packet;
    const char* why;  // a text the log holds about the failure
  };
  Packet badSignature = Packet::Final(loginAnswer());
  badSignature.signature = Packet::Signature::Wrong;
  const std::string record = loginAnswer();
  Packet unreadableRecord = Packet::Final(record.substr(0, record.size() - 20));  // signed, but no record
  Packet unknownKind = Packet::Final(loginAnswer());
  unknownKind.kind = 'X';
  const Case cases[] = {
      {"bad signature", badSignature, "Difference in Signatures"},
      {"a record the client cannot read", unreadableRecord, "Login"},
      {"no packet stream", unknownKind, "Unrecognized"},
  };
  Initialise();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue("Login", {.packets = {c.packet}});
    OutBstr response;
    EXPECT_NE(object_->Login(Bstr(u"login-record"), &response), S_OK);
    EXPECT_EQ(object_->LoginSessionId(), -1);
    const std::string text = TransportLogForTest::AllText();
    EXPECT_NE(text.find(c.why), std::string::npos);
    EXPECT_NE(text.find("Login failed"), std::string::npos);
  }

  // Token functions: every out is a secret, in a rejected answer and in an accepted one.
  LogIn();
  Packet badToken = Packet::Final(AnswerRecord({TypedItem::Str("tarn-Token-Secret-43")}));
  badToken.signature = Packet::Signature::Wrong;
  server_.Enqueue("CreateTarnAuthToken", {.packets = {badToken}});
  OutBstr token;
  EXPECT_NE(object_->GenericFRecCall(Bstr(u"CreateTarnAuthToken"), Bstr(u"{\r\n}\r\n"), &token), S_OK);
  server_.Enqueue("CreateGrendiToken", {.packets = {FinalAnswer({TypedItem::Str("grendi-Token-Secret-44")})}});
  ASSERT_EQ(object_->GenericFRecCall(Bstr(u"CreateGrendiToken"), Bstr(u"{\r\n}\r\n"), &token), S_OK) << ErrorText();
  EXPECT_EQ(KxToUtf8(token.Text()), "grendi-Token-Secret-44");

  const std::string text = TransportLogForTest::AllText();
  EXPECT_NE(text.find("CreateTarnAuthToken"), std::string::npos);
  // The accepted token answer is logged, its out written as "***".
  const size_t accepted = text.find("THttpThr Response: {", text.find("CreateGrendiToken Started"));
  ASSERT_NE(accepted, std::string::npos);
  EXPECT_NE(text.substr(accepted, 40).find("0: 22:str:***"), std::string::npos) << text.substr(accepted, 60);
  for (const std::string& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// The statistics cover the instance's life: the release writes them, once; a log-out does not.
TEST_F(SessionLifecycleTest, OnlyTheReleaseWritesTheStatistics) {
  TransportLogForTest log;
  ASSERT_TRUE(TransportLogForTest::Enabled());
  const auto count = [] {
    const std::string text = TransportLogForTest::AllText();
    size_t found = 0;
    for (size_t at = text.find("-- Statistics --"); at != std::string::npos; at = text.find("-- Statistics --", at + 1))
      ++found;
    return found;
  };
  LogIn();
  server_.Enqueue("Logout", TextAnswer(""));
  EXPECT_EQ(object_->Logout(), S_OK) << ErrorText();
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(object_->KxapiRelease(), S_OK);
  EXPECT_EQ(count(), 1u);
}

}  // namespace
}  // namespace kxtest
