/*
 * Runs a login and then an ordinary call against the test server with the transport log switched
 * on, then searches the log for secrets. A distinct marker is planted in each place a secret can
 * travel: the client cookie, the request, the answer and the server's cookie. The log is read only
 * after both workers are destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange_test_support.h"
#include "ferrant/transport_log_capture.h"
#include "support/logger.h"

namespace {

using kxtest::ExchangeTest;
using kxtest::Packet;
using kxtest::TypedItem;

class ExchangeLogTest : public ExchangeTest {
 protected:
  // With logging off the search for secrets would prove nothing, so the test stops here.
  void SetUp() override { ASSERT_TRUE(TransportLogForTest::Enabled()); }
  static std::string LogText() { return TransportLogForTest::AllText(); }

  TransportLogForTest log_;
};

TEST_F(ExchangeLogTest, ALoggedLoginExchangeKeepsItsSecretsOutOfTheLog) {
  owner_.SetCookieText(u"JSESSIONID=cookie-Client-Secret-22");
  server_.Enqueue("Login", {.packets = {kxtest::FinalAnswer({TypedItem::Str("{LOGIN_SESSION_KEY:key-Answer-Secret-55}"),
                                                             TypedItem::Pint(42), TypedItem::Str("sess-Text-Secret-33"),
                                                             TypedItem::Pint(0), TypedItem::Pint(600000)})},
                            .headers = {{"Set-Cookie", "LWSSO=cookie-Server-Secret-11; Path=/"}}});
  const TRequestMetadata login = Metadata(u"Login", -1);
  auto worker = std::make_unique<THttpThr>(
      &owner_, kFlagsPost, login,
      Request(login, u"{USER_NAME:alex,PASSWORD:pw-Secret-91,LOGIN_SESSION_KEY:key-Request-Secret-77}"), EntryUrl(),
      &component_);
  worker->Start();
  ASSERT_TRUE(WaitDone(*worker));
  // The session text really reached the worker's result, so its absence from the log is not due to
  // a lost answer.
  ASSERT_NE(worker->Result().find(u"sess-Text-Secret-33"), std::u16string::npos);
  worker.reset();

  // A later call carries the session text in its request.
  server_.Enqueue("Echo", {.packets = {Packet::Final("done")}});
  auto call = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*call));
  call.reset();

  const std::string log = LogText();
  // These three checks come before the search because an empty log would pass it trivially.
  ASSERT_NE(log.find("RequestComplete"), std::string::npos) << "the exchange was logged";
  ASSERT_NE(log.find("alex"), std::string::npos) << "the request record was logged";
  ASSERT_NE(log.find("***"), std::string::npos) << "secrets are masked, not dropped with their lines";
  // The last text in the list was not planted here: Metadata puts it in each call whose session is
  // not -1, in this test the Echo call.
  for (const char* secret : {"pw-Secret-91", "key-Request-Secret-77", "key-Answer-Secret-55", "sess-Text-Secret-33",
                             "cookie-Server-Secret-11", "cookie-Client-Secret-22", "session-text-of-test"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log";
}

}  // namespace
