/*
 * Exercises the worker thread that posts a signed request record, reads the answer as a stream of
 * packets and decides how to go on: finish, send again, or poll with GetProgressData. Tests queue
 * answers on the server, start a worker, wait for it and compare its result with the calls the
 * server saw. Where pauses or time-outs matter, a test clock is installed and moved by hand. The
 * tests then wait until the server or the worker has reached a known point before they move it.
 * Most counts guard one rule: a logged-in request must not be posted twice unless the server asks
 * for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "exchange_test_support.h"
#include "kx/clock.h"
#include "kx/sync.h"
#include "kx/test_clock_waiter.h"
#include "transport/http_thr_retry.h"
#include "transport/packet_signature.h"
#include "support/transport_errors.h"

namespace {

using namespace std::chrono_literals;
using kxtest::ExchangeTest;
using kxtest::FromUtf8;
using kxtest::Packet;
using kxtest::WireAnswer;

using HttpThrTest = ExchangeTest;

TEST_F(HttpThrTest, PostsTheSignedRecordAndTakesTheSignedFinalPacket) {
  server_.Enqueue("Echo", {.packets = {Packet::Final("hello")}});
  const TRequestMetadata metadata = Metadata(u"Echo");
  auto worker = StartCall(metadata);
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"hello");
  EXPECT_FALSE(worker->InvalidAnswer());
  EXPECT_FALSE(worker->HasKeptFailure());

  const auto calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const kxtest::ServerCall& call = calls[0];
  EXPECT_EQ(call.http.method, "POST");
  EXPECT_TRUE(call.signatureValid);
  // The signature is computed afresh from the record the server received, so it must match the
  // bytes that were really sent.
  EXPECT_EQ(call.http.Header("X-KX-ID"), PacketSignature(call.record));
  EXPECT_EQ(call.record, kxtest::ToUtf8(Request(metadata)));
  EXPECT_EQ(call.http.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(call.http.Header("EXECUTION_MODE"), "NON_INTERACTIVE");
  EXPECT_EQ(call.http.Header("User-Agent"), "kxtest agent");
  EXPECT_FALSE(call.http.Header("Accept-Encoding").has_value());
  EXPECT_EQ(call.requestId, kxtest::ToUtf8(metadata.RequestId));
  EXPECT_EQ(worker->ResponseStatus(), 200u);
}

TEST_F(HttpThrTest, CallsOnOneComponentEachSendTheirOwnSignatureAndMode) {
  // The component keeps its header lines from call to call: each call's lines must be its own,
  // once each, whatever the length of the record and of the mode before.
  const struct {
    const char16_t* function;
    const char16_t* mode;
    const char* answer;
  } calls[] = {
      {u"Echo", u"NON_INTERACTIVE", "first"},
      {u"EchoWithAMuchLongerFunctionName", u"I", "second"},
      {u"E", u"A_MODE_LONGER_THAN_ANY_BEFORE_IT", "third"},
  };
  // The function names are 4, 31 and 1 characters long and the modes 15, 1 and 32. Both grow and
  // shrink between calls, so a stale tail or an old line would show.
  for (const auto& c : calls) server_.Enqueue(kxtest::ToUtf8(c.function), {.packets = {Packet::Final(c.answer)}});
  std::vector<TRequestMetadata> sent;
  for (const auto& c : calls) {
    // The reference is good for this pass only: the next emplace_back may move the elements.
    TRequestMetadata& metadata = sent.emplace_back(Metadata(c.function));
    metadata.ExecutionMode = c.mode;
    auto worker = StartCall(metadata);
    ASSERT_TRUE(WaitDone(*worker));
    EXPECT_EQ(worker->Result(), FromUtf8(c.answer));
    EXPECT_FALSE(worker->InvalidAnswer());
  }
  const auto received = server_.Calls();
  // Stops here on a wrong count, since the loop below indexes both lists together.
  ASSERT_EQ(received.size(), std::size(calls));
  for (size_t i = 0; i < std::size(calls); ++i) {
    const kxtest::ServerCall& call = received[i];
    EXPECT_TRUE(call.signatureValid) << i;
    // Comparing the whole list of values also finds a line that was sent twice or left from the
    // call before.
    EXPECT_EQ(call.http.HeaderValues("X-KX-ID"), std::vector<std::string>{PacketSignature(call.record)}) << i;
    EXPECT_EQ(call.http.HeaderValues("EXECUTION_MODE"), std::vector<std::string>{kxtest::ToUtf8(calls[i].mode)}) << i;
    EXPECT_EQ(call.http.HeaderValues("Content-Type"), std::vector<std::string>{"text/html; charset=UTF-8"}) << i;
    EXPECT_EQ(call.record, kxtest::ToUtf8(Request(sent[i]))) << i;
  }
}

TEST_F(HttpThrTest, AFinalPacketWithAWrongOrMissingSignatureIsInvalid) {
  for (const Packet::Signature signature : {Packet::Signature::Wrong, Packet::Signature::None}) {
    Packet packet = Packet::Final("hello");
    // The payload is whole in both cases; the signature alone makes the answer invalid.
    packet.signature = signature;
    server_.Enqueue("Echo", {.packets = {packet}});
    auto worker = StartCall(Metadata(u"Echo"));
    ASSERT_TRUE(WaitDone(*worker));
    EXPECT_TRUE(worker->InvalidAnswer()) << static_cast<int>(signature);
    std::u16string text;
    // An invalid answer is not by itself a forbidden one; the page test further down ties that to
    // the status code.
    EXPECT_FALSE(worker->IsForbidden(text));
  }
  EXPECT_EQ(server_.CallCount("GetProgressData"), 0u) << "an invalid answer is not polled";
}

TEST_F(HttpThrTest, ProgressPacketsSignalTheCallerBeforeTheResult) {
  server_.Enqueue("Long", {.packets = {Packet::Progress("step 1"), Packet::Progress("step 2"), Packet::Final("done")}});
  auto worker = StartCall(Metadata(u"Long"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->ProgressTexts(), (std::vector<std::u16string>{u"step 1", u"step 2"}));
  EXPECT_EQ(worker->ProgressSignals(), 2);
  EXPECT_EQ(worker->Result(), u"done");
  EXPECT_FALSE(worker->InvalidAnswer());
}

TEST_F(HttpThrTest, AnEmptyProgressPacketDoesNotSetTheProgressEvent) {
  server_.Enqueue("Long", {.packets = {Packet::Progress(""), Packet::Final("done")}});
  auto worker = StartCall(Metadata(u"Long"));
  ASSERT_TRUE(WaitDone(*worker));
  // The empty text is still kept in the list, although the caller is not woken for it.
  EXPECT_EQ(worker->ProgressTexts().size(), 1u);
  EXPECT_EQ(worker->ProgressSignals(), 0);
  // A wait of zero milliseconds just reads the event's state.
  EXPECT_EQ(WaitForSingleObject(worker->ProgressEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(HttpThrTest, ReadsPacketsSplitAcrossWrites) {
  // Cuts inside the first header, inside the second header and inside the final payload.
  server_.Enqueue("Split", {.packets = {Packet::Progress("p"), Packet::Final("split payload")},
                            .splitAt = {2, 7, 12, 40}});
  // Incomplete headers and payloads have to be held until the rest arrives, and the progress text
  // must come out once, however many reads it took.
  auto worker = StartCall(Metadata(u"Split"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->ProgressTexts(), std::vector<std::u16string>{u"p"});
  EXPECT_EQ(worker->Result(), u"split payload");
  EXPECT_FALSE(worker->InvalidAnswer());
}

TEST_F(HttpThrTest, DropsWhatFollowsTheFinalPacket) {
  // The later packets go out in writes of their own, so they can reach the worker after it has
  // handled the final one. Neither "late" nor "other" may change the result.
  server_.Enqueue("Echo", {.packets = {Packet::Final("hello"), Packet::Progress("late"), Packet::Final("other")},
                           .packetPerWrite = true});
  auto worker = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"hello");
  EXPECT_TRUE(worker->ProgressTexts().empty());
  EXPECT_FALSE(worker->InvalidAnswer());
}

// A page instead of packets (a proxy's answer): final at once, invalid, the page kept for the
// message; 403 only from the status code.
TEST_F(HttpThrTest, APageInsteadOfPacketsIsAnInvalidAnswer) {
  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    bool forbidden;
  };
  // The second case puts 403 into a header and a cookie while the status is 200, so a search
  // through the header text would wrongly find it.
  const Case cases[] = {
      {403, {}, true},
      {200, {{"X-Trace", "403"}, {"Set-Cookie", "id=403403"}}, false},
      {500, {}, false},
  };
  const std::string path = "/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment";
  for (const Case& c : cases) {
    kxtest::HttpResponse page = kxtest::HttpResponse::Text(c.status, "<html><body>Access denied</body></html>", "text/html");
    for (const auto& [name, value] : c.headers) page.With(name, value);
    // Queued on the HTTP layer under the entry path, so the page goes out as it is, without packet
    // framing.
    server_.Http().Enqueue(path, page);
    auto worker = StartCall(Metadata(u"Echo"));
    ASSERT_TRUE(WaitDone(*worker));
    EXPECT_TRUE(worker->InvalidAnswer()) << c.status;
    EXPECT_EQ(worker->RawReceivedText(), "<html><body>Access denied</body></html>");
    std::u16string text;
    EXPECT_EQ(worker->IsForbidden(text), c.forbidden) << c.status;
    if (c.forbidden) {
      EXPECT_EQ(text, u"403 Forbidden");
    }
    // An invalid page ends the call after one send; it is neither repeated nor polled.
    EXPECT_EQ(worker->SendCount(), 1);
  }
}

TEST_F(HttpThrTest, ARefusedConnectionGivesServerUnavailableAtOnce) {
  std::u16string url;
  {
    // The server is destroyed at the end of this block, which leaves its address with no listener
    // for the calls below.
    kxtest::TestServer closed;
    url = FromUtf8(closed.BaseUrl() + "/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment");
  }
  // Session -1 stands for a call before login. Such a call may be repeated after a cut answer, but
  // a refused connection ends it at once too.
  for (const int32_t session : {7, -1}) {
    auto worker = StartCall(Metadata(u"Echo", session), nullptr, url);
    ASSERT_TRUE(WaitDone(*worker));
    EXPECT_EQ(worker->Result(), u"-3");
    EXPECT_EQ(worker->SendCount(), 1) << "no send loop, no retry";
    EXPECT_EQ(worker->AttemptCount(), 1);
  }
}

TEST_F(HttpThrTest, AnAnswerCutInsideTheFinalPayloadIsPolledNotPostedAgain) {
  KxInstallTestClock();
  server_.Enqueue("Save", {.packets = {Packet::Progress("working"), Packet::Final("saved record")},
                           .dropInsideFinalPayload = true});
  // Kept so that the request id of the poll can be compared with that of the post.
  const TRequestMetadata metadata = Metadata(u"Save");
  auto worker = StartCall(metadata);
  // The post must have reached the server before the clock moves, so that the delay skipped next
  // is the one before the first poll.
  ASSERT_TRUE(server_.WaitForCalls("Save", 1, 10s));
  AdvanceWhenParked(RetryDelayMilliseconds(1));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"saved record");
  EXPECT_FALSE(worker->InvalidAnswer()) << "the broken attempt leaves no mark on the good poll";
  EXPECT_EQ(server_.CallCount("Save"), 1u) << "the original request is posted once";
  const auto polls = server_.CallsOf("GetProgressData");
  ASSERT_EQ(polls.size(), 1u);
  // The poll names the lost request by its id and session, which is how the server can hand out
  // the answer it has already made.
  EXPECT_EQ(polls[0].requestId, kxtest::ToUtf8(metadata.RequestId));
  EXPECT_EQ(polls[0].sessionId, 7);
  EXPECT_TRUE(polls[0].signatureValid);
}

// Calls before login are safe to repeat: an answer cut before its first packet was complete is
// asked for again at once, and the second answer is parsed on its own, not behind the bytes of
// the broken one.
TEST_F(HttpThrTest, BeforeLoginACutAnswerIsAskedForAgainAndTheNewAnswerParsedAlone) {
  struct Cut {
    const char* name;
    std::optional<size_t> dropAfterBodyBytes;
    bool insidePayload;
  };
  // The cuts fall 4 bytes into the header, one byte before the header is complete, and inside the
  // payload. The first two use a byte count; the third leaves it empty and lets the server find
  // the place.
  const Cut cuts[] = {
      {"inside the packet header", 4, false},
      {"just before the header's end", Packet::Final("first answer, cut").HeaderSize() - 1, false},
      {"inside the payload", std::nullopt, true},
  };
  for (const char16_t* function : {u"GetServerSettings", u"Login"}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(cut.name) + " of " + kxtest::ToUtf8(function));
      // The counts below are for one combination, so the calls of the one before are cleared.
      server_.ClearCalls();
      const std::string name = kxtest::ToUtf8(function);
      server_.Enqueue(name, {.packets = {Packet::Final("first answer, cut")},
                             .dropAfterBodyBytes = cut.dropAfterBodyBytes,
                             .dropInsideFinalPayload = cut.insidePayload});
      // Queued behind the cut answer, so the second send of the same call receives it.
      server_.Enqueue(name, {.packets = {Packet::Final("second answer")}});
      auto worker = StartCall(Metadata(function, -1));
      ASSERT_TRUE(WaitDone(*worker));
      EXPECT_EQ(worker->Result(), u"second answer");
      EXPECT_FALSE(worker->InvalidAnswer());
      EXPECT_EQ(worker->RawReceivedText(), Packet::Final("second answer").Bytes()) << "only the new answer's bytes";
      EXPECT_EQ(server_.CallCount(name), 2u);
      // Two sends, yet no later attempt: the repeat happens inside the first attempt, so sends and
      // attempts are counted apart.
      EXPECT_EQ(worker->SendCount(), 2);
      EXPECT_EQ(server_.CallCount("GetProgressData"), 0u);
      EXPECT_TRUE(worker->RepostText().empty()) << "no attempt after the first";
    }
  }
}

// A logged-in request is never posted twice, however its answer was cut.
TEST_F(HttpThrTest, ALoggedInRequestWhoseAnswerWasCutIsNotPostedAgainAtOnce) {
  // The same 4-byte cut as in the test above, but with the default session, which is a logged-in
  // one.
  server_.Enqueue("Save", {.packets = {Packet::Final("saved record")}, .dropAfterBodyBytes = 4});
  auto worker = StartCall(Metadata(u"Save"));
  ASSERT_TRUE(server_.WaitForCalls("Save", 1, 10s));
  // Ends the worker now, so the test need not sit out the pause before a poll.
  worker->Cancel();
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(server_.CallCount("Save"), 1u);
  EXPECT_EQ(worker->SendCount(), 1);
}

// A retry packet sends the request again: the new answer is read alone, whatever followed the
// retry packet in the old one.
TEST_F(HttpThrTest, AfterARetryPacketOnlyTheNewAnswerIsParsed) {
  // The size text announces more than the 9 payload bytes that follow. A parser that kept this
  // packet would take the start of the next answer as the rest of its payload.
  Packet unfinished = Packet::Final("left over");
  unfinished.sizeText = "64";
  server_.Enqueue("Echo", {.packets = {Packet::Retry(), unfinished}});
  server_.Enqueue("Echo", {.packets = {Packet::Final("second")}});
  auto worker = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"second");
  EXPECT_FALSE(worker->InvalidAnswer());
  EXPECT_EQ(worker->RawReceivedText(), Packet::Final("second").Bytes());
  EXPECT_EQ(server_.CallCount("Echo"), 2u);
}

// A challenge makes the component send the request again with credentials: the challenge's own
// body, however much it looks like a packet, is no part of the answer.
TEST_F(HttpThrTest, AfterAnAuthorisationChallengeOnlyTheNewAnswerIsParsed) {
  // The login is set before the call, so there are credentials to answer the challenge with.
  owner_.GetProperties().WebServ.SetLoginInfo(u"alice", u"pw-of-alice", false);
  // Again a packet that claims more bytes than it has. If the body of the challenge were parsed,
  // the real answer would be swallowed as its payload.
  Packet cut = Packet::Final("challenge body");
  cut.sizeText = "64";
  kxtest::HttpResponse challenge = kxtest::HttpResponse::Text(401, cut.Bytes(), "text/html");
  challenge.With("WWW-Authenticate", "Digest realm=\"kxtest\", qop=\"auth\", nonce=\"n0nce\", algorithm=MD5");
  server_.Http().Enqueue("/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment", challenge);
  server_.Enqueue("Echo", {.packets = {Packet::Final("after the challenge")}});
  auto worker = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"after the challenge");
  EXPECT_FALSE(worker->InvalidAnswer());
  EXPECT_EQ(worker->RawReceivedText(), Packet::Final("after the challenge").Bytes());
  const auto requests = server_.Http().Requests();
  // One request without credentials and one with them. The count is taken from the HTTP layer,
  // where the challenged request shows as well.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].Header("Authorization").has_value());
  EXPECT_TRUE(requests[1].Header("Authorization").has_value());
}

TEST_F(HttpThrTest, HasProgressMakesTheWorkerPollAfterTenSeconds) {
  KxInstallTestClock();
  // A final packet with no payload and this pair means that the work goes on, so the empty text
  // must not be taken as the result.
  Packet pending = Packet::Final("");
  pending.pairs.emplace_back("HasProgress", "Y");
  const TRequestMetadata metadata = Metadata(u"Report");
  server_.Enqueue("Report", {.packets = {pending}, .polls = {WireAnswer{.packets = {Packet::Final("report ready")}}}});
  auto worker = StartCall(metadata);
  ASSERT_TRUE(server_.WaitForCalls("Report", 1, 10s));
  // Moves the clock to one millisecond before the end of the pause. The worker must be seen
  // waiting again before the poll count is read; otherwise a poll that came too early could be
  // missed.
  AdvanceWhenParked(kProgressPollPauseMilliseconds - 1);
  // The worker has seen the moved clock and pauses on.
  EXPECT_TRUE(KxWaitForTestClockWaiter(kProgressPollPauseMilliseconds, 10000)) << "not before ten seconds";
  EXPECT_EQ(server_.CallCount("GetProgressData"), 0u) << "not before ten seconds";
  // The missing millisecond completes the pause and releases the poll.
  KxAdvanceTestClock(1);
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"report ready");
  const auto polls = server_.CallsOf("GetProgressData");
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0].requestId, kxtest::ToUtf8(metadata.RequestId));
  EXPECT_EQ(server_.CallCount("Report"), 1u);
}

TEST_F(HttpThrTest, ARetryPacketSendsTheRequestAgainAtOnce) {
  // Unlike a cut answer, a retry packet is the server's own request for a repeat, so a logged-in
  // call is posted a second time, with no poll.
  server_.Enqueue("Echo", {.packets = {Packet::Retry()}});
  server_.Enqueue("Echo", {.packets = {Packet::Final("second")}});
  auto worker = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"second");
  EXPECT_EQ(server_.CallCount("Echo"), 2u);
  EXPECT_EQ(server_.CallCount("GetProgressData"), 0u);
}

TEST_F(HttpThrTest, ASwitchPacketGoesOnByPolling) {
  KxInstallTestClock();
  // After a switch packet the request is not posted again. The answer is fetched by a poll, which
  // comes after the first retry delay.
  server_.Enqueue("Echo", {.packets = {Packet::Switch()}, .polls = {WireAnswer{.packets = {Packet::Final("polled")}}}});
  auto worker = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(server_.WaitForCalls("Echo", 1, 10s));
  AdvanceWhenParked(RetryDelayMilliseconds(1));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"polled");
  EXPECT_EQ(server_.CallCount("Echo"), 1u);
  EXPECT_EQ(server_.CallCount("GetProgressData"), 1u);
}

// Polls that find nothing follow the schedule, then the call is given up with an empty result.
TEST_F(HttpThrTest, RetryDelaysFollowTheScheduleUntilTheCallIsGivenUp) {
  KxInstallTestClock();
  server_.Enqueue("Slow", {.packets = {}});  // an empty body, and so are the polls: no answer at all
  auto worker = StartCall(Metadata(u"Slow"));
  // Attempt 1 is the post, so poll n belongs to attempt n + 1 and the last poll is number
  // kMaxExchangeAttempts - 1. That is why the loop stops before the maximum.
  for (int attempt = 1; attempt < kMaxExchangeAttempts; ++attempt) {
    const DWORD delay = RetryDelayMilliseconds(attempt);
    // Stops one millisecond short of the delay and checks that the worker still waits. The server
    // must then have seen attempt - 1 polls, which is 0 before the first.
    AdvanceWhenParked(delay - 1);
    ASSERT_TRUE(KxWaitForTestClockWaiter(delay, 10000)) << "poll " << attempt << " came before its " << delay << " ms";
    ASSERT_EQ(server_.CallCount("GetProgressData"), static_cast<size_t>(attempt - 1))
        << "poll " << attempt << " came before its " << delay << " ms";
    KxAdvanceTestClock(1);
    // Waits for this poll to arrive before the next delay is measured; the limit of ten seconds
    // only matters if the poll fails to come.
    ASSERT_TRUE(server_.WaitForCalls("GetProgressData", static_cast<size_t>(attempt), 10s)) << "poll " << attempt;
  }
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"");
  EXPECT_EQ(worker->AttemptCount(), kMaxExchangeAttempts);
  EXPECT_EQ(server_.CallCount("Slow"), 1u);
}

TEST_F(HttpThrTest, ASilentServerEndsTheAttemptAfterTheTimeOutAlsoOnAReusedConnection) {
  // Registers a time-out under a name of its own, as NAME=seconds. The calls below pick it by that
  // name.
  owner_.GetProperties().TimeOuts.push_back(u"FIVE_SECONDS=5");
  // A first call leaves a kept-alive connection for the second.
  server_.Enqueue("Echo", {.packets = {Packet::Final("first")}});
  auto first = StartCall(Metadata(u"Echo", 7, u"FIVE_SECONDS"));
  ASSERT_TRUE(WaitDone(*first));
  ASSERT_EQ(first->Result(), u"first");
  // The first worker is released so that its connection is free for the second call.
  first.reset();

  // Installed after the first call, which has no pause to skip.
  KxInstallTestClock();
  server_.Enqueue("Stuck", {.packets = {Packet::Final("late answer")}, .stall = true});
  auto worker = StartCall(Metadata(u"Stuck", 7, u"FIVE_SECONDS"));
  ASSERT_TRUE(server_.WaitForCalls("Stuck", 1, 10s));
  // The receive limit is the call's time-out; then the worker pauses before its poll.
  ASSERT_TRUE(PumpClockUntil([&] { return server_.CallCount("GetProgressData") == 1; }, 250));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"late answer");
  EXPECT_EQ(server_.CallCount("Stuck"), 1u) << "never posted again after a receive time-out";
  // Two connections for three requests: the first call and the stalled one share the kept-alive
  // connection, and the poll needs another.
  EXPECT_EQ(server_.Http().ConnectionCount(), 2) << "the stalled call went over the kept-alive connection";
}

TEST_F(HttpThrTest, AServerThatNeverAnswersEndsTheCall) {
  owner_.GetProperties().TimeOuts.push_back(u"FIVE_SECONDS=5");
  KxInstallTestClock();
  // The polls stall as well, so each attempt has to end by its own time-out.
  server_.Enqueue("Stuck", {.stall = true, .polls = {WireAnswer{.stall = true}}});
  auto worker = StartCall(Metadata(u"Stuck", 7, u"FIVE_SECONDS"));
  ASSERT_TRUE(PumpClockUntil([&] { return worker->Finished(); }, 1000));
  EXPECT_EQ(worker->Result(), u"");
  EXPECT_EQ(server_.CallCount("Stuck"), 1u);
  // One post and kMaxExchangeAttempts - 1 polls use up the attempts, after which the result is
  // empty.
  EXPECT_EQ(server_.CallCount("GetProgressData"), static_cast<size_t>(kMaxExchangeAttempts - 1));
  // The server still holds the stalled requests, so their connections are closed before the test
  // ends.
  server_.Http().DropConnections();
}

TEST_F(HttpThrTest, CancelEndsAWaitingWorker) {
  server_.Enqueue("Stuck", {.stall = true});
  auto worker = StartCall(Metadata(u"Stuck"));
  ASSERT_TRUE(server_.WaitForCalls("Stuck", 1, 10s));
  worker->Cancel();
  ASSERT_TRUE(WaitDone(*worker, 10s));
  EXPECT_TRUE(worker->Terminated());
  // The cancel event is still signalled after the worker has ended, so a later wait on it returns
  // at once.
  EXPECT_EQ(WaitForSingleObject(worker->CancelEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // A cancelled call ends where it is and does not go on to poll.
  EXPECT_EQ(server_.CallCount("GetProgressData"), 0u);
  server_.Http().DropConnections();
}

TEST_F(HttpThrTest, AnUnknownTimeOutNameIsRefused) {
  TRequestMetadata metadata = Metadata(u"Echo", 7, u"NO_SUCH_TIMEOUT");
  try {
    // The name is looked up in the constructor, so the refusal comes before a thread is started or
    // a request sent.
    THttpThr worker(&owner_, kFlagsPost, metadata, Request(metadata), EntryUrl(), &component_);
    FAIL() << "made a worker without a time-out";
  } catch (const ETransportError& error) {
    EXPECT_NE(error.Message().find(u" failed. Specific Connection Timeout 'NO_SUCH_TIMEOUT' is not registered."),
              std::u16string::npos);
  }
}

TEST_F(HttpThrTest, ProgressTextsWaitForTheCallerEvenWhenTheAnswerCameInTheSameChunk) {
  // With one write per packet the texts can arrive apart; otherwise the final packet may come in
  // the same read as the texts. Neither way may lose a text or a signal.
  for (const bool packetPerWrite : {true, false}) {
    server_.Enqueue("Long", {.packets = {Packet::Progress("first"), Packet::Progress("second"), Packet::Final("done")},
                             .packetPerWrite = packetPerWrite});
    auto worker = std::make_unique<THttpThr>(&owner_, kFlagsPost, Metadata(u"Long"), Request(Metadata(u"Long")),
                                             EntryUrl(), &component_);
    worker->Start();
    ASSERT_TRUE(WaitDone(*worker)) << packetPerWrite;
    EXPECT_EQ(worker->Result(), u"done") << packetPerWrite;
    EXPECT_EQ(worker->ProgressSignals(), 2) << packetPerWrite;
    // Read after the worker has finished: the texts are kept in order until they are taken, and
    // taking them empties the list, as the next check shows.
    EXPECT_EQ(worker->TakeProgressTexts(), (std::vector<std::u16string>{u"first", u"second"})) << packetPerWrite;
    EXPECT_TRUE(worker->TakeProgressTexts().empty()) << "taken once";
  }
}

}  // namespace
