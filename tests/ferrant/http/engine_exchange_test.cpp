// Requests through the engine against the loopback test server: what reaches the server, what
// comes back, gzip answers, streamed bodies, cookies, the session and the events.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "support/server/gzip.h"

namespace {

using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::TestServer;

// Follows one POST both ways: first what the server received, then what the component kept of the
// answer.
TEST(EngineExchange, PostCarriesHeadersAndBodyAndTheAnswerIsKept) {
  TestServer server;
  // The length is given because the literal holds a zero byte; without it the string would end
  // after "head" and the check on the full stream would test nothing.
  HttpResponse answer = HttpResponse::Text(201, std::string("head\0tail", 9), "application/octet-stream");
  answer.With("X-Answer", "yes");
  server.Enqueue("/post", answer);
  auto http = MakeComponent(server, "/post?id=7");
  EventRecorder events(*http);
  http->SetMethod(u"POST");
  http->SetRequestHeaders({u"X-Kx-One: first", u"Content-Type: text/plain"});
  http->SetText("request body");
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();

  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/post");
  EXPECT_EQ(requests[0].query, "id=7");
  EXPECT_EQ(requests[0].body, "request body");
  EXPECT_EQ(requests[0].Header("X-Kx-One"), "first");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Quarrick WinInet Component");

  EXPECT_EQ(http->StatusCode(), 201u);
  ASSERT_FALSE(http->ResponseHeaders().empty());
  // Entry 0 is the status line, not a header. Only its start is compared, which leaves the reason
  // phrase open.
  EXPECT_EQ(http->ResponseHeaders()[0].rfind(u"HTTP/1.1 201", 0), 0u);
  bool sawAnswerHeader = false;
  // Looks through all lines, so the test does not depend on the order in which the server writes
  // its headers.
  for (const auto& line : http->ResponseHeaders()) sawAnswerHeader |= line == u"X-Answer: yes";
  EXPECT_TRUE(sawAnswerHeader);
  // The zero byte ends Text; the stream keeps every byte.
  EXPECT_EQ(http->Text(), "head");
  // Four bytes of "head", the zero byte and four of "tail" make 9.
  EXPECT_EQ(http->ResponseStream().Size(), 9u);
  EXPECT_EQ(std::string(http->ResponseStream().Bytes().begin(), http->ResponseStream().Bytes().end()),
            std::string("head\0tail", 9));
  EXPECT_EQ(http->BytesReceived(), 9u);
  EXPECT_EQ(events.Count("HeadersAvailable"), 1);
  // The body may arrive in more than one piece, so only a lower bound holds here, while the
  // completion below must come exactly once.
  EXPECT_GE(events.Count("DataAvailable"), 1);
  EXPECT_EQ(events.Count("RequestComplete"), 1);
  EXPECT_EQ(events.Count("Error"), 0);
  // A memory body is sent with context 0: the layer's notices become no events.
  EXPECT_EQ(events.Count("SendingRequest"), 0);
  EXPECT_EQ(events.Count("RequestSent"), 0);
}

TEST(EngineExchange, EachAnswerHasExactlyItsOwnHeadersWhateverTheSizesBefore) {
  // One component, one answer after the other: headers that fit the text kept from the answer
  // before, that pass it, and that pass what is kept at all, then small ones again.
  const size_t sizes[] = {10, 3000, 40000, 10, 1500};
  TestServer server;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    HttpResponse answer = HttpResponse::Text(200, "body " + std::to_string(i));
    // Name and fill letter both change with the index, so a leftover is recognised even between
    // answers of equal size: answers 0 and 3 are both 10 long, but hold 'a' and 'd'.
    answer.With("X-Answer-" + std::to_string(i), std::string(sizes[i], static_cast<char>('a' + i)));
    server.Enqueue("/h", answer);
  }
  // Made once, outside the loop: the test is about what one component carries over from answer to
  // answer, and a new one in each pass would hide it.
  auto http = MakeComponent(server, "/h");
  for (size_t i = 0; i < std::size(sizes); ++i) {
    ASSERT_TRUE(http->StartAndCheck(20000)) << i << ": " << http->LastError();
    // The complete expected line; for index 1 it is "X-Answer-1: " and 3000 times 'b'. Comparing
    // it whole also catches a value that was cut short.
    const std::u16string own =
        Utf16("X-Answer-" + std::to_string(i) + ": " + std::string(sizes[i], static_cast<char>('a' + i)));
    int ownLines = 0, otherAnswerLines = 0;
    for (const std::u16string& line : http->ResponseHeaders()) {
      if (line == own) ++ownLines;
      else if (line.rfind(u"X-Answer-", 0) == 0) ++otherAnswerLines;
    }
    EXPECT_EQ(ownLines, 1) << i;
    EXPECT_EQ(otherAnswerLines, 0) << i;
    EXPECT_EQ(http->ResponseHeaders().at(0).rfind(u"HTTP/1.1 200", 0), 0u) << i;
    EXPECT_EQ(http->Text(), "body " + std::to_string(i));
  }
}

// Both halves of the exchange are checked: the flag makes the request announce gzip, and the
// packed answer comes out as the original text.
TEST(EngineExchange, GzipAnswersAreInflatedWhenAccepted) {
  const std::string text(50000, 'z');
  TestServer server;
  HttpResponse packed = HttpResponse::Text(200, text);
  packed.gzip = true;
  server.Enqueue("/gz", packed);
  auto http = MakeComponent(server, "/gz");
  http->SetInternetFlags(kDefaultInternetFlags | InternetFlagBit(ifAcceptCompressedResponse));
  int dataEvents = 0;
  http->OnDataAvailable = [&dataEvents](TAdvHttp&) { ++dataEvents; };
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(server.Requests().at(0).Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(http->Text(), text);
  EXPECT_EQ(dataEvents, 1);  // the inflated body is forwarded at once
}

// The same damaged answer is tried with exceptions on and off, because the failure is reported
// differently: by a message in the first case, by the error code and an empty stream in the
// second.
TEST(EngineExchange, DamagedGzipAnswer) {
  // The first 30 bytes keep the gzip header and the beginning of the packed data, so the answer is
  // taken for gzip and fails only while it is being inflated.
  const std::string damaged = kxtest::GzipCompress(std::string(4000, 'q')).substr(0, 30) + "garbage";
  const auto damagedAnswer = [&damaged] {
    HttpResponse answer = HttpResponse::Text(200, damaged);
    // Set by hand, since the body is already in its packed form.
    answer.With("Content-Encoding", "gzip");
    return answer;
  };
  {
    TestServer server;
    server.Enqueue("/gz", damagedAnswer());
    auto http = MakeComponent(server, "/gz");
    http->SetRaiseExceptions(true);
    try {
      http->StartAndCheck(20000);
      // Reached only if nothing was thrown. It records a failure without throwing, so the handler
      // below cannot swallow it.
      ADD_FAILURE() << "a damaged answer must raise";
    } catch (const EInetError& error) {
      EXPECT_EQ(error.Message(), u"Error in decompression of HTTP response");
    }
  }
  {
    TestServer server;
    server.Enqueue("/gz", damagedAnswer());
    auto http = MakeComponent(server, "/gz");
    EventRecorder events(*http);
    EXPECT_FALSE(http->StartAndCheck(20000));  // never a success with an empty body
    EXPECT_EQ(http->LastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
    EXPECT_EQ(http->ResponseStream().Size(), 0u);
    // The transfer itself did finish, so RequestComplete is raised although the call returns
    // false. Do not take this event alone as a sign of success.
    EXPECT_EQ(events.Count("RequestComplete"), 1);
  }
}

TEST(EngineExchange, StreamedBodiesArriveWhole) {
  // The sizes lie on and next to multiples of the 16384-byte block, where a lost or repeated block
  // would show.
  const uint64_t sizes[] = {1, 16383, 16384, 16385, 32768, 70001};
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    TestServer server;
    server.Enqueue("/up", HttpResponse::Text(200, "stored"));
    auto http = MakeComponent(server, "/up");
    EventRecorder events(*http);
    http->SetMethod(u"POST");
    PatternStream body(size);
    http->SetComplexStream(&body);
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Has to be an ASSERT: the loop below indexes the body up to size.
    ASSERT_EQ(requests[0].body.size(), size);
    bool same = true;
    // Gathers the comparison in one flag, so a wrong body gives one failure instead of thousands.
    for (uint64_t i = 0; i < size; ++i) same &= requests[0].body[i] == PatternStream::ByteAt(i);
    EXPECT_TRUE(same);
    EXPECT_EQ(http->BytesSent(), size);
    // 16383 bytes need one read. 16384 need two, because a full block does not yet show the end
    // and a further read finds nothing. 70001 need five: four full blocks and 4465 bytes.
    EXPECT_EQ(body.ReadCalls(), static_cast<int>(size / 16384 + 1));  // full blocks, then a short one
    EXPECT_EQ(http->Text(), "stored");
    EXPECT_EQ(events.Count("RequestComplete"), 1);
    // A streamed send carries the component as context: the layer's notices become events.
    EXPECT_GE(events.Count("SendingRequest"), 1);
    EXPECT_GE(events.Count("RequestSent"), 1);
  }
}

TEST(EngineExchange, AnEmptyStreamedBodySendsNothing) {
  TestServer server;
  auto http = MakeComponent(server, "/up");
  EventRecorder events(*http);
  http->SetMethod(u"POST");
  PatternStream empty(0);
  http->SetComplexStream(&empty);
  // The result is deliberately not compared. What is pinned is that nothing reaches the server and
  // no completion is reported.
  http->StartAndCheck(20000);
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(events.Count("RequestComplete"), 0);
}

TEST(EngineExchange, CookieTextGoesWithEachRequestOnce) {
  TestServer server;
  // Forces a second send of the same request, which is where the cookie could be lost or added
  // twice.
  server.RequireBasicAuth("user", "pw");
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  SetWebText(u"AllowBasicOverHttp", u"Y");
  auto http = MakeComponent(server, "/c");
  http->SetCookie(u"JSESSIONID=1; other=two");
  http->OnNeedAuth = [](TAdvHttp& sender) {
    sender.SetUserName(u"user");
    sender.SetPassword(u"pw");
  };
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);  // the challenge, then the authenticated re-send
  for (const HttpRequest& request : requests) {
    // Compares the list of all Cookie values, so a missing header fails as well as a doubled one.
    EXPECT_EQ(request.HeaderValues("Cookie"), std::vector<std::string>{"JSESSIONID=1; other=two"});
  }
}

TEST(EngineExchange, TheSessionIsKeptAndReopenedForANewUserAgent) {
  TestServer server;
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  auto http = MakeComponent(server, "/s");
  ASSERT_TRUE(http->StartAndCheck(20000));
  HINTERNET first = http->SessionHandle();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(http->StartAndCheck(20000));
  EXPECT_EQ(http->SessionHandle(), first);
  http->SetUserAgent(u"Another Agent");
  // Checked before the next Start: the setter itself must already give up the old session, as the
  // agent name belongs to the session.
  EXPECT_NE(http->SessionHandle(), first);
  ASSERT_TRUE(http->StartAndCheck(20000));
  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Header("User-Agent"), "Another Agent");
}

// The session keeps its connection between calls, so the second Start may find it closed by the
// server. It must connect again by itself, for a body held in memory as well as for one read from
// a stream.
TEST(EngineExchange, ADroppedKeptAliveConnectionDoesNotFailTheNextRequest) {
  const struct {
    const char* name;
    bool streamed;
  } cases[] = {{"memory body", false}, {"streamed body", true}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TestServer server;
    server.SetHandler([](const HttpRequest& request) { return HttpResponse::Text(200, "n" + request.body); });
    auto http = MakeComponent(server, "/k");
    http->SetMethod(u"POST");
    // More than one block of 16384, so the repeated send has to deliver several reads.
    PatternStream streamed(20000);
    if (each.streamed) {
      http->SetComplexStream(&streamed);
    } else {
      http->SetText("1");
    }
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    server.DropConnections();  // the server closes the connection the session keeps
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    EXPECT_EQ(server.RequestCount(), 2u);
    // One connection for each Start. A count of 1 would mean that the drop had no effect and the
    // test proved nothing.
    EXPECT_EQ(server.ConnectionCount(), 2);
    // The first Start has already read the stream to its end, so a full 20000 bytes shows that it
    // is read from the beginning again.
    EXPECT_EQ(server.Requests().back().body.size(), each.streamed ? 20000u : 1u);
  }
}

TEST(EngineExchange, ReadingStopsAfterTheChunkWhoseHandlerAskedForIt) {
  TestServer server;
  HttpResponse answer = HttpResponse::Text(200, std::string(3000, 'x') + std::string(3000, 'y'));
  // The cut and the pause after it let the first 3000 bytes arrive alone. Sent in one go, the
  // whole body could come as a single chunk and there would be nothing left to stop.
  answer.splitAt = {3000};
  answer.writeGap = std::chrono::milliseconds(200);
  server.Enqueue("/split", answer);
  auto http = MakeComponent(server, "/split");
  int chunks = 0;
  http->OnDataAvailable = [&chunks](TAdvHttp& sender) {
    ++chunks;
    sender.SetStopReading(true);
  };
  http->StartAndCheck(20000);
  EXPECT_EQ(chunks, 1);
  // Only an upper bound: how much had been read when the handler ran is left open, as long as it
  // is not everything.
  EXPECT_LT(http->ResponseStream().Size(), 6000u);
}

}  // namespace
