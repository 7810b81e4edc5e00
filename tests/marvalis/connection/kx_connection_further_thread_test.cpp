// The session-free generic call racing other generic calls of the same connection: while one
// thread calls "GetLastChangeTimeRequest" again and again, another thread's call of another
// function without a project is refused by the session check every time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kx/codepage.h"
#include "kx_connection_session_fixture.h"

namespace {

using kxtest::Bstr;
using kxtest::OutBstr;

class ConnectionFurtherThreadTest : public kxtest::SessionTest {};

TEST_F(ConnectionFurtherThreadTest, OtherCallsKeepTheirSessionCheckWhileTheFreeCallRuns) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(kxtest::ErrorText());
  Answer("GetLastChangeTimeRequest", kxtest::TextAnswer("now"));
  Answer("GetAnything", kxtest::TextAnswer("should not be reached"));

  constexpr int kRounds = 40;
  std::atomic<bool> stop{false};
  std::atomic<int> freeFailures{0};
  std::atomic<int> freeCalls{0};
  std::thread freeCaller([&] {
    while (!stop.load()) {
      OutBstr reply;
      if (Object().GenericOneParamCall(Bstr(u"GetLastChangeTimeRequest"), Bstr(u""), &reply) != S_OK) ++freeFailures;
      ++freeCalls;
    }
  });
  int refused = 0;
  bool switchThrown = false;
  for (int i = 0; i < kRounds; ++i) {
    OutBstr reply;
    if (Object().GenericOneParamCall(Bstr(u"GetAnything"), Bstr(u""), &reply) == static_cast<HRESULT>(0x800403FD))
      ++refused;
    switchThrown = switchThrown || Object().Link().SkipsSessionCheck();
  }
  // Let the free caller make at least one call alongside.
  while (freeCalls.load() == 0) std::this_thread::yield();
  stop = true;
  freeCaller.join();

  EXPECT_EQ(refused, kRounds);
  EXPECT_FALSE(switchThrown);
  EXPECT_EQ(freeFailures.load(), 0);
  EXPECT_EQ(Server().CallsOf("GetAnything").size(), 0u);
}

}  // namespace
