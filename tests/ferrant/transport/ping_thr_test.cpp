/*
 * Checks the thread that pings the server and reports to its owner, on a test clock that moves
 * only when a test advances it. A test starts a ping, waits for the server's call or the owner's
 * notice, waits until the threads are parked on the clock, and then advances it. Keeping that
 * order matters: time advanced before a thread has begun its wait would not count towards that
 * wait. A ping ends through Stop or through a code that finishes the thread, and WaitDone confirms
 * it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "exchange_test_support.h"
#include "kx/clock.h"
#include "kx/thread.h"
#include "support/registry_settings.h"
#include "transport/ping_thr.h"
#include "support/transport_errors.h"

namespace {

using namespace std::chrono_literals;
using kxtest::ExchangeTest;
using kxtest::Notice;
using kxtest::Packet;

class PingThrTest : public ExchangeTest {
 protected:
  // The clock is installed before a test can create a ping, so the thread's waits run in test time
  // from the first one.
  void SetUp() override { KxInstallTestClock(); }

  // An empty url stands for the server's entry address. The ping is given a plain pointer to
  // owner_, so it must be destroyed first; a local unique_ptr in the test body ensures that, since
  // the fixture outlives the body.
  std::unique_ptr<TPingThr> StartPing(int64_t onlyPingTimeout, int64_t interval, const std::u16string& url = {}) {
    return TPingThr::Create(&owner_, Metadata(u"Login"), url.empty() ? EntryUrl() : url, onlyPingTimeout, interval);
  }
  // The ping thread and the invoker thread both wait on the clock between pings.
  void WaitUntilParked(int waiters = 2) { ASSERT_TRUE(KxWaitForTestClockWaiters(waiters, 10000)); }
  // That something does not happen cannot be waited for, so this gives a wrongly sent ping 50 ms
  // of real time to arrive and then counts.
  bool NoPingFor(size_t count) {
    std::this_thread::sleep_for(50ms);
    return server_.CallCount("PingToServer") == count;
  }
  // A call without arguments yields an empty string, so the comparison fails instead of reading
  // past the end of the vector.
  static std::string ArgumentValue(const kxtest::ServerCall& call) {
    return call.arguments.empty() ? std::string() : call.arguments[0].value;
  }
};

TEST_F(PingThrTest, AnIntervalOfZeroPingsEvery290Seconds) {
  auto ping = StartPing(0, 0);
  EXPECT_EQ(ping->PingInterval(), 290000);
  ASSERT_TRUE(server_.WaitForCalls("PingToServer", 1, 10s));
  ASSERT_TRUE(owner_.WaitForNotices(Notice::Message, 1, 10s));
  WaitUntilParked();
  // One millisecond short of the interval; the single one added further down makes 290000 exactly,
  // so both sides of the limit are tested.
  KxAdvanceTestClock(289999);
  // An advance may wake the threads, so wait until they are parked again before judging that no
  // ping was sent.
  WaitUntilParked();
  EXPECT_TRUE(NoPingFor(1)) << "pinged before 290000 ms";
  KxAdvanceTestClock(1);
  ASSERT_TRUE(server_.WaitForCalls("PingToServer", 2, 10s));
  const auto pings = server_.CallsOf("PingToServer");
  EXPECT_EQ(pings[1].sessionId, 7);
  // The second ping still has counter 0, so pings do not count up as the object's other calls do.
  EXPECT_EQ(pings[1].counter, 0);
  EXPECT_NE(pings[0].requestId, pings[1].requestId) << "a fresh request id per ping";
  EXPECT_EQ(ArgumentValue(pings[1]), "290000") << "the client's idle time";
  EXPECT_TRUE(pings[1].signatureValid);
  // Without the stop the thread would go on waiting on a clock that nobody advances, and WaitDone
  // would fail.
  ping->Stop();
  ASSERT_TRUE(WaitDone(*ping));
}

// Inactivity beyond the login answer's limit ends the session without a request, unless the
// client asked to keep the connection.
TEST_F(PingThrTest, InactivityBeyondTheLimitDisconnectsWithoutARequest) {
  struct Case {
    bool keepConnection;
    bool force;
    int64_t limit;
    size_t pingsBeforeTheEnd;  // 0: the session does not end
  };
  // Pings go out at 0, 290000 and 580000 ms; at the next check 870000 ms have passed, more than
  // 600000, so the first case ends after 3 pings. The forced case ends at its second check even
  // with a limit of 0, after 1 ping.
  const Case cases[] = {{false, false, 600000, 3}, {true, false, 600000, 0}, {false, true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keepConnection << " force " << c.force);
    // A new owner and a cleared call list let the counts of each case start from nothing.
    kxtest::FakeQuillonObject owner;
    server_.ClearCalls();
    // Written before Create, because the ping already reports the setting right after it.
    WriteKxRegistryString(u"WEB", u"ForceDisconnectByInactivity", c.force ? u"Y" : u"N");
    auto ping = TPingThr::Create(&owner, Metadata(u"Login"), EntryUrl(), c.limit, 290000);
    EXPECT_EQ(ping->ForceDisconnectByInactivity(), c.force);
    ping->SetKeepConnection(c.keepConnection);
    for (size_t n = 1; n <= 4; ++n) {
      // Leaves before waiting for a ping that must never come. For the first case the clock then
      // stands at 3 x 290000 = 870000 ms.
      if (c.pingsBeforeTheEnd != 0 && n > c.pingsBeforeTheEnd) break;
      ASSERT_TRUE(server_.WaitForCalls("PingToServer", n, 10s)) << n;
      ASSERT_TRUE(owner.WaitForNotices(Notice::Message, n, 10s));
      WaitUntilParked();
      KxAdvanceTestClock(290000);
    }
    if (c.pingsBeforeTheEnd == 0) {
      ASSERT_TRUE(server_.WaitForCalls("PingToServer", 5, 10s)) << "keeps pinging";
      EXPECT_FALSE(owner.Disconnected());
      ping->Stop();
    } else {
      ASSERT_TRUE(owner.WaitForNotices(Notice::FuncFinished, 1, 10s));
      EXPECT_EQ(owner.NoticesOf(Notice::FuncFinished)[0].number, kDisconnectedByAdminCode);
      EXPECT_TRUE(owner.Disconnected());
      EXPECT_EQ(server_.CallCount("PingToServer"), c.pingsBeforeTheEnd) << "no request for the last check";
    }
    ASSERT_TRUE(WaitDone(*ping));
    // The third ping is sent after two intervals, so it reports 2 x 290000 = 580000 ms of idle
    // time, still under the limit.
    if (c.pingsBeforeTheEnd == 3) {
      const auto pings = server_.CallsOf("PingToServer");
      EXPECT_EQ(ArgumentValue(pings[2]), "580000");
    }
  }
}

TEST_F(PingThrTest, AServerMessageThenAnErrorReachTheSinksInOrderOnTheInvokerThread) {
  server_.EnqueuePing("maintenance at noon");
  // The code has its top bit set, so it travels as a negative 32-bit number and is compared as an
  // HRESULT further down.
  server_.EnqueuePing("project locked", static_cast<int32_t>(0x80040999u));
  auto ping = StartPing(0, 0);
  // The first notice must have arrived before the clock moves on to the second ping, which gets
  // the error.
  ASSERT_TRUE(owner_.WaitForNotices(Notice::Message, 1, 10s));
  WaitUntilParked();
  KxAdvanceTestClock(290000);
  ASSERT_TRUE(owner_.WaitForNotices(Notice::FuncFinished, 1, 10s));
  ASSERT_TRUE(WaitDone(*ping)) << "the thread ends after an error code";
  const auto notices = owner_.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, Notice::Message);
  EXPECT_EQ(notices[0].text, u"maintenance at noon");
  EXPECT_EQ(notices[1].kind, Notice::FuncFinished);
  EXPECT_EQ(notices[1].number, static_cast<HRESULT>(0x80040999u));
  EXPECT_FALSE(owner_.Disconnected()) << "another code only reaches the sinks";
  // The ping still holds the thread's handle after the thread has ended, so the id can be read
  // here. Both notices must share one thread that is neither this one nor the test's.
  const DWORD pingThread = GetThreadId(ping->ThreadHandle());
  EXPECT_EQ(notices[0].threadId, notices[1].threadId);
  EXPECT_NE(notices[0].threadId, pingThread);
  EXPECT_NE(notices[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(server_.CallCount("PingToServer"), 2u);
}

// An empty text is not dropped: the owner gets one Message notice for the ping, as it would for a
// real text.
TEST_F(PingThrTest, AnEmptyServerTextStillReachesTheSinks) {
  auto ping = StartPing(0, 0);
  ASSERT_TRUE(owner_.WaitForNotices(Notice::Message, 1, 10s));
  EXPECT_EQ(owner_.NoticesOf(Notice::Message)[0].text, u"");
  ping->Stop();
  ASSERT_TRUE(WaitDone(*ping));
}

// Codes that end the session, from the server or from the proxy's cookie.
TEST_F(PingThrTest, SessionEndingCodesDisconnectTheOwner) {
  struct Case {
    const char* name;
    std::u16string cookie;
    std::optional<Packet> answer;
    HRESULT code;
    bool disconnected;
    size_t pings;
  };
  // The proxy's cookie is looked at before sending, hence no ping at all in the first case. An
  // unreadable answer finishes the thread with code 1 but does not count as the end of the
  // session, so the owner stays connected.
  const Case cases[] = {
      {"proxy log-off before the ping", u"SMSESSION=LOGGEDOFF; other=1", std::nullopt, kProxyTimeoutCode, true, 0},
      {"disconnected by the server", u"", kxtest::ErrorAnswer(kDisconnectedByAdminCode, "bye"), kDisconnectedByAdminCode, true, 1},
      {"an unreadable answer", u"", Packet::Final("not a record"), 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::FakeQuillonObject owner;
    // The thread may ping as soon as Create returns or even earlier, so the cookie and the queued
    // answer have to be in place by then.
    owner.SetCookieText(c.cookie);
    server_.ClearCalls();
    if (c.answer) server_.Enqueue("PingToServer", {.packets = {*c.answer}});
    auto ping = TPingThr::Create(&owner, Metadata(u"Login"), EntryUrl(), 0, 0);
    ASSERT_TRUE(owner.WaitForNotices(Notice::FuncFinished, 1, 10s));
    ASSERT_TRUE(WaitDone(*ping));
    EXPECT_EQ(owner.NoticesOf(Notice::FuncFinished)[0].number, c.code);
    EXPECT_EQ(owner.Disconnected(), c.disconnected);
    EXPECT_EQ(server_.CallCount("PingToServer"), c.pings);
    // The server's text "bye" came with an error code and is not passed on as a message.
    EXPECT_TRUE(owner.NoticesOf(Notice::Message).empty());
  }
}

// Only 100000 of 290000 ms have passed and the clock stands still, so nothing but the stop can end
// the wait.
TEST_F(PingThrTest, AStopDuringTheWaitEndsTheThreadWithoutAnotherPing) {
  auto ping = StartPing(0, 0);
  ASSERT_TRUE(owner_.WaitForNotices(Notice::Message, 1, 10s));
  WaitUntilParked();
  KxAdvanceTestClock(100000);
  ping->Stop();
  ASSERT_TRUE(WaitDone(*ping, 10s)) << "the stop ends the wait at once";
  EXPECT_EQ(server_.CallCount("PingToServer"), 1u);
  // A stop asked for by the client posts no finish notice.
  EXPECT_TRUE(owner_.NoticesOf(Notice::FuncFinished).empty());
}

TEST_F(PingThrTest, AfterTenFailedSendsTheNextPingComesTenSecondsLater) {
  std::u16string url;
  {
    // The server lives only in this block; its address is kept and, once the server is gone, sends
    // to it fail.
    kxtest::TestServer closed;
    url = kxtest::FromUtf8(closed.BaseUrl() + "/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment");
  }
  auto ping = StartPing(0, 0, url);
  // Polls in real time for up to ten seconds. The final test is for equality, so one send too many
  // fails as well.
  const auto sendsReach = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ping->SendCount() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return ping->SendCount() == count;
  };
  // Nine pauses of 30 ms lie between the ten sends, so the clock has moved only 270 ms when the
  // tenth is made.
  for (int send = 1; send < 10; ++send) {
    ASSERT_TRUE(sendsReach(send)) << send;
    WaitUntilParked(1);  // the pause between sends
    KxAdvanceTestClock(30);
  }
  ASSERT_TRUE(sendsReach(10));
  WaitUntilParked(1);
  // All ten sends belong to one ping, so the ping count is still 1.
  EXPECT_EQ(ping->PingCount(), 1);
  // After ten failures the wait is kPingRetryMilliseconds and not the usual 290000 ms. As before,
  // the test stops one millisecond short and then adds it.
  KxAdvanceTestClock(kPingRetryMilliseconds - 1);
  WaitUntilParked(1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ping->PingCount(), 1) << "not before 10000 ms";
  KxAdvanceTestClock(1);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ping->PingCount() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(ping->PingCount(), 2);
  EXPECT_TRUE(owner_.Notices().empty()) << "failed sends post nothing";
  ping->Stop();
  ASSERT_TRUE(WaitDone(*ping));
}

}  // namespace
