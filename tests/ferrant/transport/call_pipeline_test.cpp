// The call pipeline against the loopback server: session check, answers and their errors,
// disconnection, notices, cancellation, recording.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "quillon_test_fixture.h"
#include "support/kx_record.h"
#include "support/registry_settings.h"
#include "support/thread_waiting.h"
#include "transport/session_check.h"
#include "support/transport_errors.h"

namespace kxtest {
namespace {

using namespace std::chrono_literals;
using PipelineTest = QuillonTest;

// An answer record of three items: no verdict.
std::string ShortRecord() {
  // One item fewer than the four an answer needs, so the caller must report invalid data and not
  // read a verdict that is not there.
  TKxRecord record;
  record.Add(u"0", u"1:str:x");
  record.Add(u"1", u"0:str:");
  record.Add(u"2", u"0:str:");
  return KxToUtf8(record.GetText());
}

// Sends a fixed request text, so that the tests vary nothing but the function name and the queued
// answer.
HRESULT Generic(TTestQuillonObject& object, const char16_t* function, OutBstr& out) {
  return object.GenericFRecCall(Bstr(function), Bstr(u"request"), &out);
}

// The object is initialised but not logged in. The one free name must match in case as well: its
// lower-case spelling is refused like any other function.
TEST_F(PipelineTest, TheSessionCheckGuardsEveryNameButOne) {
  Initialise();
  server_.Enqueue("GetLastChangeTimeRequest", TextAnswer("42"));
  OutBstr free;
  EXPECT_EQ(Generic(*object_, u"GetLastChangeTimeRequest", free), S_OK) << KxToUtf8(ErrorDescription());
  EXPECT_EQ(free.Text(), u"42");
  for (const char16_t* function : {u"getlastchangetimerequest", u"GetBugValue"}) {
    OutBstr out;
    EXPECT_EQ(Generic(*object_, function, out), E_UNEXPECTED);
    EXPECT_EQ(ErrorDescription(), kSessionDisconnectedMessage);
    EXPECT_TRUE(out.IsNull());
  }
  // The refusals come from the object itself, with nothing sent to the server.
  EXPECT_EQ(server_.CallCount("getlastchangetimerequest") + server_.CallCount("GetBugValue"), 0u);
}

// A negative code is already a failing HRESULT and is returned as it is. A positive one, such as
// 17, would look like success to a COM caller and becomes E_UNEXPECTED. The detail is preferred as
// description, with the message in its place when there is none.
TEST_F(PipelineTest, ServerErrorsReturnTheirCodeWithTheDetailElseTheMessage) {
  LogIn();
  struct Case {
    const char* name;
    WireAnswer answer;
    HRESULT hr;
    std::u16string description;
  } cases[] = {
      {"negative code with detail",
       {.packets = {ErrorAnswer(static_cast<int32_t>(0x80040201u), "short", "the long detail")}},
       static_cast<HRESULT>(0x80040201u), u"the long detail"},
      {"negative code without detail", {.packets = {ErrorAnswer(static_cast<int32_t>(0x80040202u), "only message")}},
       static_cast<HRESULT>(0x80040202u), u"only message"},
      {"positive code", {.packets = {ErrorAnswer(17, "positive")}}, E_UNEXPECTED, u"positive"},
      {"fewer than four items", {.packets = {Packet::Final(ShortRecord())}}, E_UNEXPECTED,
       u"Invalid Data. Cannot retrieve data from WEB server. Web server might be down."},
      {"wrong signature", {.packets = {[] {
                                 Packet p = FinalAnswer({TypedItem::Str("x")});
                                 // The content is a good answer, so the signature alone causes the
                                 // refusal.
                                 p.signature = Packet::Signature::Wrong;
                                 return p;
                               }()}},
       static_cast<HRESULT>(0x80000482u), u"Invalid server response[ERR_SEP]"},
      {"proxy's 403 page", {.packets = {Packet{.kind = 'h', .payload = "<html>forbidden</html>",
                                               .signature = Packet::Signature::None}},
                            .httpStatus = 403},
       static_cast<HRESULT>(0x80040000u), u"403 Forbidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue("GetBugValue", c.answer);
    OutBstr out;
    EXPECT_EQ(Generic(*object_, u"GetBugValue", out), c.hr);
    const std::u16string description = ErrorDescription();
    // Just the beginning is compared, since a description may go on after the expected text, as
    // when the server's answer follows [ERR_SEP].
    EXPECT_EQ(description.substr(0, c.description.size()), c.description);
    EXPECT_TRUE(out.IsNull());
    // None of these failures ends the session, so the next case can use the same login.
    EXPECT_FALSE(object_->Disconnected());
  }
}

// A request the server refuses for its size (HTTP 413) is not sent again: the call ends at once
// with its own error, whatever the refusal's body holds.
TEST_F(PipelineTest, ARequestRefusedAsTooLargeEndsTheCallAtOnce) {
  LogIn();
  const struct {
    const char* name;
    WireAnswer answer;
  } cases[] = {
      {"no body", {.httpStatus = 413}},
      {"a page", {.packets = {Packet{.kind = 'h', .payload = "<html>too large</html>",
                                     .signature = Packet::Signature::None}},
                  .httpStatus = 413}},
      {"a signed answer", {.packets = {FinalAnswer({TypedItem::Str("x")})}, .httpStatus = 413}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list of calls, so that the count at the end of the round belongs to this case
    // alone.
    server_.ClearCalls();
    server_.Enqueue("GetBugValue", c.answer);
    OutBstr out;
    EXPECT_EQ(Generic(*object_, u"GetBugValue", out), kRequestTooLargeCode);
    EXPECT_EQ(ErrorDescription(), u"The server refused the request as too large (HTTP 413).");
    EXPECT_TRUE(out.IsNull());
    // Exactly one request arrived, which shows that the refusal was not followed by another
    // attempt.
    EXPECT_EQ(server_.CallCount("GetBugValue"), 1u);
  }
}

// A request record cannot carry a NUL: a text argument holding one fails with E_INVALIDARG on
// every kind of call before anything is sent, never cut at the NUL nor sent whole.
TEST_F(PipelineTest, ATextHoldingANulIsRefusedBeforeAnythingIsSent) {
  LogIn();
  // The length is given because the constructor would otherwise stop at the NUL: 7 characters, the
  // NUL and 4 more make 12.
  const std::u16string withNul(u"request\0more", 12);
  // Taken after the login, whose own requests would otherwise count as sent by the refused calls.
  const size_t before = server_.Calls().size();
  const struct {
    const char* road;
    std::function<HRESULT()> call;
  } roads[] = {
      {"a record call", [&] {
         OutBstr out;
         return object_->GenericFRecCall(Bstr(u"GetBugValue"), Bstr(withNul), &out);
       }},
      {"the login", [&] {
         OutBstr out;
         return object_->Login(Bstr(withNul), &out);
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    EXPECT_EQ(road.call(), E_INVALIDARG);
    EXPECT_EQ(ErrorDescription(), u"A text argument holds a NUL character, which the server cannot receive.");
  }
  EXPECT_EQ(server_.Calls().size(), before);
}

// The code in the server's answer changes the state of the object, not just the result of one
// call: later calls fail with the same code until a new login succeeds.
TEST_F(PipelineTest, AnAdministratorsDisconnectEndsTheSessionWithoutFurtherRequests) {
  LogIn();
  server_.Enqueue("GetBugValue",
                  {.packets = {ErrorAnswer(static_cast<int32_t>(0x80040435u), "disconnected", "by admin")}});
  OutBstr out;
  EXPECT_EQ(Generic(*object_, u"GetBugValue", out), static_cast<HRESULT>(0x80040435u));
  EXPECT_TRUE(object_->Disconnected());
  EXPECT_EQ(object_->DisconnectCode(), static_cast<HRESULT>(0x80040435u));
  // Counted after the failing call, so that the next one must add nothing.
  const size_t calls = server_.Calls().size();
  OutBstr again;
  EXPECT_EQ(Generic(*object_, u"GetTestValue", again), static_cast<HRESULT>(0x80040435u));
  EXPECT_EQ(server_.Calls().size(), calls);
  // A new login starts connected.
  server_.Enqueue("Login", LoginAnswer(78, "s78", 0, 0));
  // Login is let through although the object is disconnected, otherwise there would be no way back
  // to a working session.
  OutBstr response;
  ASSERT_EQ(object_->Login(Bstr(u"again"), &response), S_OK);
  EXPECT_FALSE(object_->Disconnected());
  server_.Enqueue("GetTestValue", TextAnswer("t"));
  EXPECT_EQ(Generic(*object_, u"GetTestValue", again), S_OK);
}

// The missing signature makes the answer invalid, and the cookie SMSESSION=LOGGEDOFF changes the
// meaning of that: the caller is told of a log-off by the proxy, not of a bad response.
TEST_F(PipelineTest, ProxyLogOffMarkerMakesAnInvalidAnswerAProxyDisconnect) {
  LogIn();
  Packet unsigned_ = FinalAnswer({TypedItem::Str("x")});
  unsigned_.signature = Packet::Signature::None;
  server_.Enqueue("GetBugValue", {.packets = {unsigned_}, .headers = {{"Set-Cookie", "SMSESSION=LOGGEDOFF; Path=/"}}});
  OutBstr out;
  EXPECT_EQ(Generic(*object_, u"GetBugValue", out), static_cast<HRESULT>(0x80040436u));
  EXPECT_EQ(ErrorDescription(), u"You were disconnected by proxy. Please try to login again");
  EXPECT_TRUE(object_->Disconnected());
  // No further answer is queued: the disconnection is remembered and fails the second call with
  // the same code.
  EXPECT_EQ(Generic(*object_, u"GetBugValue", out), static_cast<HRESULT>(0x80040436u));
}

TEST_F(PipelineTest, IdleBeyondTheLimitFailsTheNextCallUnlessKeptConnected) {
  // Installed before the login, so that the times noted from there on are read from the clock that
  // the test moves.
  KxInstallTestClock();
  LogIn(77, "s", 1000, 5000);
  // 6001 ms is past the 5000 given to the login as idle limit.
  KxAdvanceTestClock(6001);
  OutBstr out;
  // A text that is not empty keeps the session connected, so the call after the idle time still
  // succeeds.
  object_->PingToServer(Bstr(u"keep"), nullptr);
  server_.Enqueue("GetBugValue", TextAnswer("kept"));
  EXPECT_EQ(Generic(*object_, u"GetBugValue", out), S_OK) << KxToUtf8(ErrorDescription());
  KxAdvanceTestClock(6001);
  // An empty text takes the protection away again. The same 6001 ms of idleness now ends the
  // session.
  object_->PingToServer(Bstr(u""), nullptr);
  const size_t calls = server_.Calls().size();
  OutBstr idle;
  EXPECT_EQ(Generic(*object_, u"GetBugValue", idle), static_cast<HRESULT>(0x80040435u));
  // The idle limit is checked before sending, so the server sees no request from the failed call.
  EXPECT_EQ(server_.Calls().size(), calls);
}

TEST_F(PipelineTest, ProgressReadInTheSameChunkAsTheAnswerStillReachesTheSinksFirst) {
  LogIn();
  sink_->Clear();
  // With packetPerWrite off, both progress packets and the final one go out in a single write. The
  // reader must still hand on the progress texts before it completes the call with the answer.
  server_.Enqueue("GetBugValue", {.packets = {Packet::Progress("step one"), Packet::Progress("step two"),
                                              Packet::Final(AnswerRecord({TypedItem::Str("v")}, 0, {}, {}, ""))},
                                  .packetPerWrite = false});
  OutBstr out;
  ASSERT_EQ(Generic(*object_, u"GetBugValue", out), S_OK) << KxToUtf8(ErrorDescription());
  EXPECT_EQ(out.Text(), u"v");
  std::vector<std::string> texts;
  // Lines starting with "server " also carry time estimates such as "server 50 LongQuery", so the
  // two progress texts are picked out by their content.
  for (const std::string& line : sink_->LinesStarting("server "))
    if (line.find("step ") != std::string::npos) texts.push_back(line.substr(line.find("step ")));
  EXPECT_EQ(texts, (std::vector<std::string>{"step one", "step two"}));
}

TEST_F(PipelineTest, SinksSeeProgressDataAndPerformanceAndAFailingSinkStopsNoOne) {
  LogIn();
  // A second sink that reports failure on its calls. It is registered beside the good one, and
  // both must still be told everything.
  CComPtr<TRecordingSink> failing = TRecordingSink::Make(true);
  ASSERT_NE(Advise(object_.get(), static_cast<IKxProgressNotify*>(failing.get())), 0u);
  // Drops the lines of the login, so that the first line checked below belongs to this call.
  sink_->Clear();
  server_.Enqueue("GetBugValue",
                  {.packets = {Packet::Progress("half way"),
                               Packet::Final(AnswerRecord({TypedItem::Str("v")}, 0, {}, {}, "perf-text"))},
                   .packetPerWrite = true});
  OutBstr out;
  ASSERT_EQ(Generic(*object_, u"GetBugValue", out), S_OK) << KxToUtf8(ErrorDescription());
  EXPECT_EQ(out.Text(), u"v");
  for (TRecordingSink* sink : {sink_.get(), failing.get()}) {
    const std::vector<std::string> lines = sink->Lines();
    ASSERT_FALSE(lines.empty());
    // The start is announced before anything else, and the end at 100/100 comes exactly once.
    EXPECT_EQ(lines.front(), "progress 1/100 GetBugValue");
    EXPECT_EQ(sink->LinesStarting("progress 100/100 GetBugValue").size(), 1u);
    EXPECT_EQ(sink->LinesStarting("data 0").size(), 1u);
    const auto performance = sink->LinesStarting("performance ");
    ASSERT_EQ(performance.size(), 1u);
    // The identifier is taken from the request the server received, which ties the performance
    // text to that call.
    const std::string requestId = server_.CallsOf("GetBugValue").at(0).requestId;
    EXPECT_EQ(performance[0], "performance " + requestId + " perf-text");
    bool sawProgressText = false;
    for (const std::string& line : sink->LinesStarting("server "))
      sawProgressText = sawProgressText || line.find("half way") != std::string::npos;
    EXPECT_TRUE(sawProgressText);
  }
}

TEST_F(PipelineTest, TheEstimateReachesTheSinksAtOnceAndAfterEachRoundOfALongCall) {
  LogIn();
  sink_->Clear();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler holds the answer back until the test releases it, so the call lasts as long as the
  // checks need. The shared future is copied into the handler, which keeps it valid there.
  server_.SetCallHandler("LongQuery", [released](const ServerCall&) {
    released.wait();
    return TextAnswer("done");
  });
  KxInstallTestClock();
  const auto waitForServerLines = [&](size_t count) {
    // The deadline uses the real clock: the test clock stands still here and would never reach it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (sink_->LinesStarting("server ").size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return sink_->LinesStarting("server ");
  };
  HRESULT hr = E_FAIL;
  OutBstr out;
  // The call blocks until its answer comes, so it runs on a thread of its own while this one moves
  // the clock and watches the sink.
  std::thread caller([&] { hr = Generic(*object_, u"LongQuery", out); });
  // A first call of a function is estimated at half until bytes come: at once, then every round.
  EXPECT_EQ(waitForServerLines(1), std::vector<std::string>{"server 50 LongQuery"}) << "at the start of the call";
  // Moved only once the caller waits for its first round: a wait that starts after the move
  // counts its time from the moved clock and would never see the round come.
  EXPECT_TRUE(KxWaitForTestClockWaiters(1, 10000)) << "the caller never waited for its first round";
  // One round of waiting lasts 100 ms, so this step brings exactly one more estimate.
  KxAdvanceTestClock(100);
  EXPECT_EQ(waitForServerLines(2), std::vector<std::string>(2, "server 50 LongQuery")) << "after 100 ms";
  // Must come before the join: the caller waits for the server, and the server waits for this
  // promise.
  release.set_value();
  caller.join();
  EXPECT_EQ(hr, S_OK) << KxToUtf8(ErrorDescription());
  EXPECT_EQ(out.Text(), u"done");
  EXPECT_EQ(sink_->LinesStarting("server ").size(), 2u) << "no estimate after the answer";
}

TEST_F(PipelineTest, CancelFromAnotherThreadEndsAHeldAnswer) {
  LogIn();
  // The server takes the request but holds its answer, so that the cancel is what ends the call.
  server_.Enqueue("LongQuery", {.stall = true});
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done.load()) {
      // Cancelling before the request is under way would do nothing. The thread therefore waits
      // until the server has the call, allows 50 ms more, and repeats the cancel until the call
      // has returned.
      if (server_.CallCount("LongQuery") > 0) {
        std::this_thread::sleep_for(50ms);
        object_->CancelRequest();
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  OutBstr out;
  const HRESULT hr = Generic(*object_, u"LongQuery", out);
  done = true;
  // Joined before the next call, which a late cancel from this thread could otherwise hit.
  canceller.join();
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80000481u));
  EXPECT_EQ(ErrorDescription(), u"Canceled Last request");
  // Nothing in progress: cancelling does nothing, and the object goes on working.
  EXPECT_EQ(object_->CancelRequest(), S_OK);
  server_.Enqueue("GetBugValue", TextAnswer("after"));
  OutBstr after;
  EXPECT_EQ(Generic(*object_, u"GetBugValue", after), S_OK);
  // The cancelled call leaves nothing behind that the next answer could be mistaken for.
  EXPECT_EQ(after.Text(), u"after");
}

// Cancels are fired without a pause, so they fall before, during and after the calls. Timing
// decides how many calls are cancelled, so the test accepts either outcome for each and fails on
// any third.
TEST_F(PipelineTest, CancelRacingTheEndOfCallsIsSafe) {
  LogIn();
  server_.SetCallHandler("Quick", [](const ServerCall&) { return TextAnswer("q"); });
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done.load()) object_->CancelRequest();
  });
  int succeeded = 0, cancelled = 0;
  for (int i = 0; i < 30; ++i) {
    OutBstr out;
    const HRESULT hr = Generic(*object_, u"Quick", out);
    if (hr == S_OK) {
      ++succeeded;
    } else if (hr == static_cast<HRESULT>(0x80000481u)) {
      ++cancelled;
    } else {
      ADD_FAILURE() << "call " << i << " ended with " << std::hex << static_cast<uint32_t>(hr) << ": "
                    << KxToUtf8(ErrorDescription());
    }
  }
  done = true;
  canceller.join();
  // Each of the 30 calls must have ended as a success or as cancelled. How they divide is left
  // open.
  EXPECT_EQ(succeeded + cancelled, 30);
}

// The time-out is looked up by name before the request goes out. An unknown name must surface as
// an error, because S_OK with an empty result would look like a finished download.
TEST_F(PipelineTest, AnUnregisteredTimeOutNameFailsTheCallInsteadOfSucceedingEmpty) {
  LogIn();
  OutBstr out;
  EXPECT_EQ(object_->GenericStreamDownloadCallWithAlternativeTimeout(Bstr(u"GetFile"), Bstr(u"r"),
                                                                     Bstr(u"C:\\download.bin"), Bstr(u"NO_SUCH_TIMEOUT"),
                                                                     &out),
            E_UNEXPECTED);
  EXPECT_NE(ErrorDescription().find(u"NO_SUCH_TIMEOUT' is not registered."), std::u16string::npos)
      << KxToUtf8(ErrorDescription());
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(server_.CallCount("GetFile"), 0u);
}

// The file travels apart from the answer record: the record's text comes back as the response,
// while the bytes land in the named file. The upload then sends that same file, so its content is
// checked in both directions.
TEST_F(PipelineTest, DownloadAndUploadMoveTheFile) {
  LogIn();
  server_.Enqueue("GetFile", {.packets = {FinalAnswer({TypedItem::Str("meta")})},
                              .download = Download{.bytes = "file bytes"}});
  OutBstr response;
  ASSERT_EQ(object_->GenericStreamDownloadCall(Bstr(u"GetFile"), Bstr(u"r"), Bstr(u"C:\\got.bin"), &response), S_OK)
      << KxToUtf8(ErrorDescription());
  EXPECT_EQ(response.Text(), u"meta");
  // KxHostPath gives the place on the host for a Windows path, which the standard streams need.
  // Binary mode keeps the bytes as they were written.
  std::ifstream got(KxHostPath(u"C:\\got.bin"), std::ios::binary);
  std::stringstream text;
  text << got.rdbuf();
  EXPECT_EQ(text.str(), "file bytes");

  server_.Enqueue("PutFile", TextAnswer("stored"));
  OutBstr stored;
  ASSERT_EQ(object_->GenericStreamUploadCall(Bstr(u"PutFile"), Bstr(u"r"), Bstr(u"C:\\got.bin"), &stored), S_OK)
      << KxToUtf8(ErrorDescription());
  EXPECT_EQ(stored.Text(), u"stored");
  const auto puts = server_.CallsOf("PutFile");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_TRUE(puts[0].upload);
  // The server must have received the same bytes that the download stored.
  EXPECT_EQ(puts[0].uploadedFile, "file bytes");
}

TEST_F(PipelineTest, RecordingWritesRequestAndAnswerFilesNumberedByPost) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\rec", nullptr));
  chmod(KxHostPath(u"C:\\rec").c_str(), 0700);
  // The init record differs from the usual one here, so the test does the set-up itself: the nonce
  // goes back to Validate first, because an object that is not authorised refuses to work.
  OutBstr nonce;
  object_->GetNonce(&nonce);
  object_->Validate(Bstr(nonce.Text()));
  TKxRecord record;
  record.Add(u"SERVER", KxFromUtf8(ServerAddress()));
  record.Add(u"UnitTest", u"1");
  // This is the beginning of the file names, not a directory: with the function X and the third
  // post it leads to C:\rec\FXResponse3.
  record.Add(u"FilePath", u"C:\\rec\\F");
  server_.Enqueue("GetServerSettings", TextAnswer("settings"));
  OutBstr settings;
  ASSERT_EQ(object_->KxapiInitEx(Bstr(record.GetText()), &settings), S_OK);
  server_.Enqueue("Login", LoginAnswer(5, "s", 0, 0));
  OutBstr response;
  ASSERT_EQ(object_->Login(Bstr(u"r"), &response), S_OK);
  server_.Enqueue("X", TextAnswer("x-answer"));
  OutBstr x;
  ASSERT_EQ(Generic(*object_, u"X", x), S_OK);
  EXPECT_EQ(object_->RecordingMode(), TRecordingMode::Record);
  // A request and its answer share the number of their post: settings are 1, the login 2 and X 3.
  // The function's name appears in the answer's file name but not in the request's.
  for (const char16_t* name : {u"C:\\rec\\FRequest1", u"C:\\rec\\FGetServerSettingsResponse1", u"C:\\rec\\FRequest2",
                               u"C:\\rec\\FLoginResponse2", u"C:\\rec\\FRequest3", u"C:\\rec\\FXResponse3"}) {
    struct stat info {};
    EXPECT_EQ(stat(KxHostPath(name).c_str(), &info), 0) << KxToUtf8(name);
    // Recorded traffic may hold session data, so the files must be readable and writable by their
    // owner and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << KxToUtf8(name);
  }
  std::ifstream answer(KxHostPath(u"C:\\rec\\FXResponse3"), std::ios::binary);
  std::stringstream text;
  text << answer.rdbuf();
  EXPECT_NE(text.str().find("x-answer"), std::string::npos);
}

TEST_F(PipelineTest, TheServersMessagesAndEndOfSessionReachTheSinksThroughThePing) {
  // Written before the login, which is where the ping thread checked below comes from.
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"Y");
  server_.EnqueuePing("broadcast text");
  // The second ping has no message but a failing code, which is how the server ends a session
  // through the ping.
  server_.EnqueuePing("", static_cast<int32_t>(0x80040435u));
  LogIn(60, "s60", 1000, 0);
  ASSERT_TRUE(object_->HasPingThread());
  KxInstallTestClock();
  // Each step moves the clock by the 1000 ms given to the login as ping interval, then leaves the
  // ping thread 10 ms of real time to send and read. The bound of 400 steps keeps a failure from
  // hanging the test.
  for (int i = 0; i < 400 && !object_->Disconnected(); ++i) {
    KxAdvanceTestClock(1000);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(object_->Disconnected());
  EXPECT_EQ(object_->DisconnectCode(), static_cast<HRESULT>(0x80040435u));
  // The ping thread marks the object disconnected first and tells the sinks after.
  const std::string endOfSession = "data " + std::to_string(0x80040435u);
  // The sink shows the code as an unsigned decimal number: 0x80040435 reads "data 2147746869".
  EXPECT_TRUE(kx::test::WaitUntil([&] { return !sink_->LinesStarting(endOfSession).empty(); }));
  EXPECT_EQ(sink_->LinesStarting("message broadcast text").size(), 1u);
  EXPECT_EQ(sink_->LinesStarting(endOfSession).size(), 1u);
  // The first ping must carry the identifiers that the login returned, otherwise the server could
  // not tell whose session it is.
  const ServerCall ping = server_.CallsOf("PingToServer").at(0);
  EXPECT_EQ(ping.sessionId, 60);
  EXPECT_EQ(ping.sessionText, "s60");
  OutBstr out;
  // What the ping thread learned also fails calls made on this thread, with the code that the
  // server gave.
  EXPECT_EQ(Generic(*object_, u"GetBugValue", out), static_cast<HRESULT>(0x80040435u));
}

TEST_F(PipelineTest, AClonedSessionSendsAtOnceWithoutPing) {
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"Y");
  // The interval of 600000 ms is ten minutes, so no ping gets in between while the clone is
  // tested.
  LogIn(91, "s91", 600000, 0);
  object_->SetProjectSessionId(4);
  CComPtr<TTestQuillonObject> clone = TTestQuillonObject::Make();
  // Copies the authorisation and the session identifiers, so the clone needs neither a nonce
  // exchange nor a login. The ping stays with the original, which keeps the shared session from
  // being pinged twice.
  object_->CopySessionTo(*clone);
  EXPECT_TRUE(clone->Authorized());
  EXPECT_FALSE(clone->HasPingThread());
  EXPECT_TRUE(object_->HasPingThread());
  server_.Enqueue("GetBugValue", TextAnswer("from clone"));
  OutBstr out;
  ASSERT_EQ(Generic(*clone, u"GetBugValue", out), S_OK) << KxToUtf8(ErrorDescription());
  EXPECT_EQ(out.Text(), u"from clone");
  const ServerCall call = server_.CallsOf("GetBugValue").at(0);
  // The call went out under the original's session 91 and project session 4, so to the server both
  // objects are one session.
  EXPECT_EQ(call.sessionId, 91);
  EXPECT_EQ(call.projectSessionId, 4);
  clone->KxapiRelease();
}

}  // namespace
}  // namespace kxtest
