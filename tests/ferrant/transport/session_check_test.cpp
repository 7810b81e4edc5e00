/*
 * Runs CheckSessionState over a table of login, disconnect and idle states and checks whether it
 * returns or throws an EOleSysError with the expected code and message. A second test checks which
 * exception class is raised. The current time is passed in as a plain number, so no row depends on
 * a real clock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/ole_error.h"
#include "transport/session_check.h"
#include "support/transport_errors.h"

namespace {

struct Case {
  const char* name;
  int32_t loginSessionId;
  bool disconnected;
  HRESULT disconnectCode;
  TSessionActivity activity;
  int64_t now;
  std::optional<HRESULT> failure;  // the error code raised; none: passes
};

TEST(SessionCheck, Table) {
  const HRESULT other = static_cast<HRESULT>(0x80040777u);
  // The idle rows hold the last action, the interval, the limit and the keep-connection flag. 1000
  // + 500 + 600 = 2100, so 2100 still passes and 2101 raises. A limit of 0 or below switches the
  // idle check off.
  const Case cases[] = {
      {"not logged in", -1, false, 0, {}, 0, kNotLoggedInCode},
      {"not logged in wins over disconnected", -1, true, kDisconnectedByAdminCode, {}, 0, kNotLoggedInCode},
      {"logged in", 7, false, 0, {}, 0, std::nullopt},
      {"disconnected by admin", 7, true, kDisconnectedByAdminCode, {}, 0, kDisconnectedByAdminCode},
      {"disconnected by proxy", 7, true, kProxyTimeoutCode, {}, 0, kProxyTimeoutCode},
      {"disconnected with another code", 7, true, other, {}, 0, other},
      {"disconnected with code 0 passes", 7, true, 0, {}, 0, std::nullopt},
      {"idle beyond interval and limit", 7, false, 0, {1000, 500, 600, false}, 2101, kDisconnectedByAdminCode},
      {"idle exactly at interval and limit", 7, false, 0, {1000, 500, 600, false}, 2100, std::nullopt},
      {"idle but keep-connection", 7, false, 0, {1000, 500, 600, true}, 1000000, std::nullopt},
      {"idle without a limit", 7, false, 0, {1000, 500, 0, false}, 1000000, std::nullopt},
      {"negative limit", 7, false, 0, {1000, 500, -5, false}, 1000000, std::nullopt},
      {"clock behind the last action", 7, false, 0, {5000, 0, 10, false}, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CheckSessionState(c.loginSessionId, c.disconnected, c.disconnectCode, c.activity, c.now);
      EXPECT_FALSE(c.failure.has_value()) << "passed";
    } catch (const EOleSysError& error) {
      // Stops before an empty optional is dereferenced below; the assertion leaves the whole test,
      // so later rows do not run.
      ASSERT_TRUE(c.failure.has_value()) << "raised";
      EXPECT_EQ(error.ErrorCode(), *c.failure);
      // The proxy code has its own text; the other codes in the table, even the unknown one, share
      // the general message.
      EXPECT_EQ(error.Message(), *c.failure == kProxyTimeoutCode
                                     ? std::u16string(u"You were disconnected by proxy. Please try to login again")
                                     : std::u16string(kSessionDisconnectedMessage));
    }
  }
}

TEST(SessionCheck, AdministratorsDisconnectRaisesItsOwnClass) {
  EXPECT_THROW(CheckSessionState(3, true, kDisconnectedByAdminCode, {}, 0), EDisconnectedByAdminError);
  EXPECT_THROW(CheckSessionState(3, true, kProxyTimeoutCode, {}, 0), EProxyTimeoutError);
  // Expiry by idling raises the administrator's class too: 0 + 0 + 10 is exceeded by 11.
  EXPECT_THROW(CheckSessionState(3, false, 0, {0, 0, 10, false}, 11), EDisconnectedByAdminError);
}

}  // namespace
