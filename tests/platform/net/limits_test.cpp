// Time limits on the platform clock, cancelling from another thread, and connection failures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kx/clock.h"
#include "net_test_support.h"

using namespace nettest;
using kxtest::HttpResponse;
using kxtest::TestServer;

namespace {

struct LimitOutcome {
  std::atomic<bool> finished{false};
  BOOL ok = TRUE;
  DWORD error = 0;
};

// Runs send + receive on a thread of its own.
std::thread Start(HINTERNET request, LimitOutcome& outcome) {
  return std::thread([request, &outcome] {
    BOOL ok = WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr);
    outcome.error = ok ? 0 : GetLastError();
    outcome.ok = ok;
    outcome.finished = true;
  });
}

// Reads the whole body on a thread of its own.
std::thread StartReading(HINTERNET request, std::string& body, LimitOutcome& outcome) {
  return std::thread([request, &body, &outcome] {
    ReadAll(request, body, outcome.error);
    outcome.finished = true;
  });
}

// A `size`-byte answer whose first 10 body bytes come with the head; the rest never comes during
// the test.
HttpResponse StalledBody(size_t size) {
  HttpResponse slow = HttpResponse::Text(200, std::string(size, 's'));
  slow.dropAfterBodyBytes.reset();
  slow.splitAt = {10};
  slow.writeGap = std::chrono::milliseconds(60000);
  return slow;
}

// Sends the request with the given receive time-out and receives its head, as the start of a read
// of a StalledBody answer.
void SendAndReceiveHead(HINTERNET request, DWORD receiveLimit) {
  ASSERT_TRUE(WinHttpSetTimeouts(request, 0, 5000, 5000, receiveLimit));
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
}

bool WaitUntil(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return flag;
}

}  // namespace

TEST(WinHttpLimits, SilentServerTimesOutOnTheTestClock) {
  KxInstallTestClock();
  TestServer server;
  HttpResponse silent;
  silent.stall = true;
  server.Enqueue("/silent", silent);
  Client client(server, u"GET", u"/silent");
  ASSERT_TRUE(WinHttpSetTimeouts(client.request.get(), 0, 5000, 5000, 5000));
  LimitOutcome outcome;
  std::thread worker = Start(client.request.get(), outcome);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  // The limit runs from the start of the receive: move the clock only once the worker waits in it.
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  KxAdvanceTestClock(4999);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(outcome.finished) << "ended before the time-out";
  KxAdvanceTestClock(2);
  EXPECT_TRUE(WaitUntil(outcome.finished, std::chrono::seconds(10)));
  worker.join();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, ERROR_WINHTTP_TIMEOUT);
}

TEST(WinHttpLimits, SlowBodyTimesOutBetweenReads) {
  KxInstallTestClock();
  TestServer server;
  server.Enqueue("/slow", StalledBody(1000));
  Client client(server, u"GET", u"/slow");
  ASSERT_NO_FATAL_FAILURE(SendAndReceiveHead(client.request.get(), 3000));
  LimitOutcome outcome;
  std::string body;
  std::thread reader = StartReading(client.request.get(), body, outcome);
  // The first 10 bytes came with the head; the reader then waits for the rest.
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  EXPECT_FALSE(outcome.finished);
  KxAdvanceTestClock(3001);
  EXPECT_TRUE(WaitUntil(outcome.finished, std::chrono::seconds(10)));
  reader.join();
  EXPECT_EQ(outcome.error, ERROR_WINHTTP_TIMEOUT);
  EXPECT_EQ(body, std::string(10, 's'));
  server.DropConnections();
}

TEST(WinHttpLimits, ClosingFromAnotherThreadCancelsPromptly) {
  KxInstallTestClock();  // holds the time limits still, and shows when the receive waits
  TestServer server;
  HttpResponse silent;
  silent.stall = true;
  server.Enqueue("/held", silent);
  Client client(server, u"GET", u"/held");
  LimitOutcome outcome;
  std::thread worker = Start(client.request.get(), outcome);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  // Closed while the call waits in it, not between the send and the receive (which would find
  // the handle gone, not cancel a call).
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  ASSERT_TRUE(WinHttpCloseHandle(client.request.Release()));
  // The test clock stands still, so no limit can end the call: it ends through the close.
  EXPECT_TRUE(WaitUntil(outcome.finished, std::chrono::seconds(10)));
  worker.join();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, ERROR_WINHTTP_OPERATION_CANCELLED);
}

// The session's later requests (which may take over the cancelled one's libcurl handles) work.
TEST(WinHttpLimits, SessionServesNewRequestsAfterACancelledOne) {
  KxInstallTestClock();  // shows when the receive waits
  TestServer server;
  HttpResponse silent;
  silent.stall = true;
  server.Enqueue("/held", silent);
  for (int i = 0; i < 2; ++i) server.Enqueue("/after", HttpResponse::Text(200, "fine"));
  Client client(server, u"GET", u"/held");
  LimitOutcome outcome;
  std::thread worker = Start(client.request.get(), outcome);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));  // closed while the call waits in it
  ASSERT_TRUE(WinHttpCloseHandle(client.request.Release()));
  EXPECT_TRUE(WaitUntil(outcome.finished, std::chrono::seconds(5)));
  worker.join();
  EXPECT_EQ(outcome.error, ERROR_WINHTTP_OPERATION_CANCELLED);
  for (int i = 0; i < 2; ++i) {
    OwnedHandle request(WinHttpOpenRequest(client.connection.get(), u"GET", u"/after", nullptr, nullptr, nullptr, 0));
    Answer answer = Exchange(request.get());
    EXPECT_EQ(answer.error, 0u);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, "fine");
  }
}

TEST(WinHttpLimits, RefusedConnectionCannotConnect) {
  // A bound socket that does not listen refuses every connection to its port.
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", ntohs(address.sin_port), 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CANNOT_CONNECT);
  close(holder);
}

TEST(WinHttpLimits, TimeoutsAreValidatedAndInherited) {
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  EXPECT_FALSE(WinHttpSetTimeouts(session.get(), 0, -2, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(WinHttpSetTimeouts(session.get(), 0, 1111, 2222, 3333));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", 80, 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  struct Case {
    DWORD option;
    DWORD expected;
  };
  for (Case c : {Case{WINHTTP_OPTION_CONNECT_TIMEOUT, 1111}, Case{WINHTTP_OPTION_SEND_TIMEOUT, 2222},
                 Case{WINHTTP_OPTION_RECEIVE_TIMEOUT, 3333}}) {
    DWORD value = 0, size = sizeof value;
    ASSERT_TRUE(WinHttpQueryOption(request.get(), c.option, &value, &size));
    EXPECT_EQ(value, c.expected) << c.option;
  }
}

// A receive time-out changed on the request, between its calls or while one waits, is the one
// that ends the wait for the rest of a body; the 5000 ms it had no longer counts.
struct ChangedLimit {
  const char* name;
  bool by_option;       // WinHttpSetOption, else WinHttpSetTimeouts
  bool while_waiting;   // changed once the read waits, else before the read starts
};

class ChangedReceiveLimit : public testing::TestWithParam<ChangedLimit> {};

TEST_P(ChangedReceiveLimit, EndsTheWait) {
  const ChangedLimit& change = GetParam();
  KxInstallTestClock();
  TestServer server;
  server.Enqueue("/slow", StalledBody(100));
  Client client(server, u"GET", u"/slow");
  ASSERT_NO_FATAL_FAILURE(SendAndReceiveHead(client.request.get(), 5000));
  auto set_limit = [&] {
    if (change.by_option) {
      DWORD limit = 1000;
      return WinHttpSetOption(client.request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &limit, sizeof limit);
    }
    return WinHttpSetTimeouts(client.request.get(), 0, 5000, 5000, 1000);
  };
  if (!change.while_waiting) { ASSERT_TRUE(set_limit()); }
  LimitOutcome outcome;
  std::string body;
  std::thread reader = StartReading(client.request.get(), body, outcome);
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  if (change.while_waiting) { ASSERT_TRUE(set_limit()); }
  KxAdvanceTestClock(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(outcome.finished) << "ended before the changed time-out";
  KxAdvanceTestClock(2);
  EXPECT_TRUE(WaitUntil(outcome.finished, std::chrono::seconds(10)));
  reader.join();
  EXPECT_EQ(outcome.error, ERROR_WINHTTP_TIMEOUT);
  EXPECT_EQ(body, std::string(10, 's'));
  server.DropConnections();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChangedReceiveLimit,
    testing::Values(ChangedLimit{"TimeoutsBeforeTheRead", false, false}, ChangedLimit{"OptionBeforeTheRead", true, false},
                    ChangedLimit{"TimeoutsWhileWaiting", false, true}, ChangedLimit{"OptionWhileWaiting", true, true}),
    [](const testing::TestParamInfo<ChangedLimit>& info) { return std::string(info.param.name); });
