// The logged-in link that the object model's tests share: its server calls reach the loopback
// server in the logged-in session, and closing it logs out and leaves no object behind.
#include "support/logged_in_link.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using kxtest::LoggedInLink;
using kxtest::LoggedInLinkTest;

TEST_F(LoggedInLinkTest, AServerCallReachesTheServerInTheLoggedInSession) {
  ASSERT_NE(Api(), nullptr);
  EXPECT_EQ(Server().CallCount("GetServerSettings"), 1u);
  EXPECT_EQ(Server().CallCount("Login"), 1u);

  Server().Enqueue("GetServerTime", kxtest::TextAnswer("2026-12-15 01:30:00"));
  kxtest::OutBstr time;
  ASSERT_EQ(Api()->GetServerTime(&time), S_OK);
  EXPECT_EQ(time.Utf8(), "2026-12-15 01:30:00");

  const auto calls = Server().CallsOf("GetServerTime");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].signatureValid);
  EXPECT_EQ(calls[0].sessionId, 31);
  EXPECT_EQ(calls[0].sessionText, "s31");
}

TEST(LoggedInLinkClose, LogsOutInTheSessionAndReleasesEveryObject) {
  LoggedInLink link;
  link.Open({.sessionId = 77, .sessionText = "s77"});
  ASSERT_NE(link.Api(), nullptr);
  EXPECT_EQ(link.CanUnloadNow(), S_FALSE) << "the link is an object of the module";

  link.Close();
  EXPECT_EQ(link.Api(), nullptr);
  const auto logouts = link.Server().CallsOf("Logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].sessionId, 77);
  EXPECT_EQ(logouts[0].sessionText, "s77");
  EXPECT_EQ(link.CanUnloadNow(), S_OK);

  link.Close();  // closed already: no second logout
  EXPECT_EQ(link.Server().CallCount("Logout"), 1u);
}

TEST(LoggedInLinkClose, ReportsAnObjectThatOutlivesTheLink) {
  LoggedInLink link;
  link.Open();
  ASSERT_NE(link.Api(), nullptr);
  CComPtr<IKxServerApi4> kept = link.Api();
  EXPECT_NONFATAL_FAILURE(link.Close(), "outlived the link");
  kept = nullptr;
  EXPECT_EQ(link.CanUnloadNow(), S_OK);
}

TEST(LoggedInLinkClose, ReportsALogoutTheServerRefused) {
  LoggedInLink link;
  link.Open();
  ASSERT_NE(link.Api(), nullptr);
  // Answered before the link's own script: the server refuses this logout.
  link.Server().Enqueue("Logout", {.packets = {kxtest::ErrorAnswer(static_cast<long long>(static_cast<int32_t>(0x80040999u)),
                                                                   "refused")}});
  EXPECT_NONFATAL_FAILURE(link.Close(), "Logout");
  EXPECT_EQ(link.CanUnloadNow(), S_OK) << "released all the same";
}

}  // namespace
