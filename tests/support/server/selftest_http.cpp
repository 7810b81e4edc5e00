// Self-tests of the loopback test server over plain HTTP, with a raw socket client and libcurl.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "selftest_client.h"
#include "support/server/gzip.h"
#include "support/server/http_auth.h"
#include "support/server/test_server.h"

namespace kxtest {
namespace {

using namespace std::chrono_literals;

// Builds a GET request without a body. `extra` must consist of whole header lines, each ending in
// CR LF, because the blank line that ends the head is appended straight after it. `path` goes into
// the request line unchanged, so an absolute URL gives the form sent to a proxy.
std::string Get(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra) + "\r\n";
}

TEST(TestServerHttp, CapturesMethodPathHeadersAndBody) {
  TestServer server;
  // The script is queued under the bare path, while the request below carries a query, so the
  // match must be made on the path alone.
  server.Enqueue("/api/call", HttpResponse::Text(201, "made").With("X-Reply", "yes"));
  RawClient client(server.Port());
  // One field name is sent twice in different letter case, to show that lookups ignore case and
  // that repeated fields are kept apart. Content-Length 11 is exactly "hello world".
  ASSERT_TRUE(client.Send("POST /api/call?a=1&b=2 HTTP/1.1\r\nHost: x\r\nX-One: first\r\n"
                          "x-one: second\r\nContent-Length: 11\r\n\r\nhello world"));
  const auto response = client.ReadResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");
  EXPECT_EQ(response->Header("x-reply"), "yes");

  const auto requests = server.Requests();
  // The size is asserted before indexing, so a lost request ends the test here instead of reading
  // past the end of the vector.
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/call?a=1&b=2");
  EXPECT_EQ(r.path, "/api/call");
  EXPECT_EQ(r.query, "a=1&b=2");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.body, "hello world");
  EXPECT_FALSE(r.chunked);
  EXPECT_FALSE(r.tls);
  // `Header` yields the first of several equal fields, while `HeaderValues` yields all of them in
  // the order they arrived.
  EXPECT_EQ(r.Header("X-ONE"), "first");
  EXPECT_EQ(r.HeaderValues("x-one"), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(r.Header("X-Missing"));
}

TEST(TestServerHttp, KeepAliveCarriesRequestsOnOneConnection) {
  TestServer server;
  // Echoing the path ties each answer to its request, so an answer that belongs to another request
  // shows up as a wrong body.
  server.SetHandler([](const HttpRequest& r) { return HttpResponse::Text(200, r.path); });
  RawClient client(server.Port());
  for (const char* path : {"/one", "/two", "/three"}) {
    ASSERT_TRUE(client.Send(Get(path)));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->body, path);
    // An answer that leaves the connection open carries no Connection header; the close cases
    // further down rely on the same rule.
    EXPECT_FALSE(response->Header("Connection"));
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Both numbers start at 1: the three requests share connection 1 and have the indexes 1, 2 and
    // 3 on it.
    EXPECT_EQ(requests[i].connection, 1);
    EXPECT_EQ(requests[i].indexOnConnection, i + 1);
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_EQ(server.OpenConnectionCount(), 1);
}

TEST(TestServerHttp, PipelinedRequestsAreAnsweredInOrder) {
  TestServer server;
  server.SetHandler([](const HttpRequest& r) { return HttpResponse::Text(200, r.path); });
  RawClient client(server.Port());
  // Both requests leave in one send, so the server may read the second together with the first. It
  // has to keep the surplus bytes for the next round, and the client must likewise keep bytes that
  // belong to the second answer.
  ASSERT_TRUE(client.Send(Get("/a") + Get("/b")));
  EXPECT_EQ(client.ReadResponse()->body, "/a");
  EXPECT_EQ(client.ReadResponse()->body, "/b");
}

// One combination of the three things that decide whether a connection ends: the client's request,
// the server's option and the scripted answer. `expectClosed` covers both the Connection header in
// the answer and the actual closing of the socket.
struct CloseCase {
  const char* name;
  std::string request;
  bool serverKeepAlive;
  bool responseClose;
  bool expectClosed;
};

TEST(TestServerHttp, ConnectionClosesWhenEitherSideAsks) {
  const CloseCase cases[] = {
      {"keep-alive by default", Get("/"), true, false, false},
      {"client asks close", Get("/", "Connection: close\r\n"), true, false, true},
      {"HTTP/1.0 without keep-alive", "GET / HTTP/1.0\r\n\r\n", true, false, true},
      {"HTTP/1.0 with keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, false, false},
      {"server option off", Get("/"), false, false, true},
      {"scripted close", Get("/"), true, true, true},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The keep-alive option is given at construction, so each case needs its own server. That also
    // keeps a queued answer from reaching the next case.
    TestServer server({.keepAlive = c.serverKeepAlive});
    HttpResponse answer = HttpResponse::Text(200, "x");
    answer.close = c.responseClose;
    server.Enqueue("", answer);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(c.request));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Header("Connection").has_value(), c.expectClosed);
    // A close that is expected gets up to two seconds to arrive. A connection that should stay
    // open can only be shown by waiting without seeing a close, so those two cases use a short 150
    // ms.
    EXPECT_EQ(client.ClosedByServer(c.expectClosed ? 2000ms : 150ms), c.expectClosed);
  }
}

TEST(TestServerHttp, ChunkedRequestBodyIsJoined) {
  TestServer server;
  RawClient client(server.Port());
  // Chunk sizes are hexadecimal: 5 gives "hello", 1 (with an extension to be skipped) gives a
  // space and A gives ten digits, 16 bytes in all. The trailer after the zero chunk must be read
  // too, or it would be taken for the start of the next request.
  ASSERT_TRUE(client.Send("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n1;ext=1\r\n \r\nA\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n"));
  // Nothing is scripted here, so the answer is merely the default one. It shows that the chunked
  // body was read to its end.
  ASSERT_TRUE(client.ReadResponse());
  // The connection stays usable after the trailer.
  ASSERT_TRUE(client.Send(Get("/next")));
  ASSERT_TRUE(client.ReadResponse());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].chunked);
  EXPECT_EQ(requests[0].body, "hello 0123456789");
  EXPECT_EQ(requests[1].path, "/next");
}

TEST(TestServerHttp, RequestArrivingByteByByteIsReadWhole) {
  TestServer server;
  RawClient client(server.Port());
  const std::string request = "PUT /slow HTTP/1.1\r\nContent-Length: 6\r\n\r\nabcdef";
  // One send per byte lets the server's reads end anywhere, even inside the CR LF pairs that end
  // the head, so its parser must carry on from an incomplete request.
  for (const char c : request) {
    ASSERT_TRUE(client.Send(std::string(1, c)));
  }
  ASSERT_TRUE(client.ReadResponse());
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "abcdef");
}

TEST(TestServerHttp, AnswersComeFromPathQueueThenAnyPathQueueThenHandler) {
  TestServer server;
  server.Enqueue("/p", HttpResponse::Text(200, "p1"));
  server.Enqueue("/p", HttpResponse::Text(200, "p2"));
  server.Enqueue("", HttpResponse::Text(200, "any"));
  RawClient client(server.Port());
  // The first /p takes p1 although an any-path answer is waiting, so the path's own queue goes
  // first. /q has no queue of its own and takes "any". The second /p takes p2, and the third finds
  // both queues empty and no handler, which gives the default text.
  const std::pair<const char*, const char*> expected[] = {
      {"/p", "p1"}, {"/q", "any"}, {"/p", "p2"}, {"/p", "no answer scripted for /p"}};
  for (const auto& [path, body] : expected) {
    ASSERT_TRUE(client.Send(Get(path)));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, body) << path;
  }
  // The handler is installed while the connection is open and applies to the next request on it.
  // It gets its turn because both queues are used up by now.
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(202, "handled"); });
  ASSERT_TRUE(client.Send(Get("/p")));
  const auto handled = client.ReadResponse();
  EXPECT_EQ(handled->status, 202);
  EXPECT_EQ(handled->body, "handled");
}

TEST(TestServerHttp, UnscriptedPathIs404AndFailingHandlerIs500) {
  TestServer server;
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/nothing")));
  EXPECT_EQ(client.ReadResponse()->status, 404);
  // The return type has to be spelled out: a lambda whose body only throws would be deduced to
  // return void and could not serve as a handler that returns an answer.
  server.SetHandler([](const HttpRequest&) -> HttpResponse { throw std::runtime_error("boom"); });
  ASSERT_TRUE(client.Send(Get("/x")));
  const auto response = client.ReadResponse();
  EXPECT_EQ(response->status, 500);
  // The exception's text is passed on in the body, so a failing handler can be recognised from the
  // client's side.
  EXPECT_NE(response->body.find("boom"), std::string::npos);
}

TEST(TestServerHttp, ChunkedAnswerSendsOneChunkPerWrite) {
  TestServer server;
  HttpResponse answer = HttpResponse::Text(200, "abcdefghij");
  answer.chunked = true;
  // The offsets count from the start of the body and cut ten bytes into 0-3, 3-7 and 7-10. With
  // `chunked` set, each piece becomes a chunk of its own, here of 3, 4 and 3 bytes.
  answer.splitAt = {3, 7};
  answer.writeGap = 0ms;
  server.Enqueue("", answer);
  RawClient client(server.Port());
  // Asking for the close lets `ReadUntilClose` return once the answer is complete; the raw bytes
  // are needed because the chunk borders are under test.
  ASSERT_TRUE(client.Send(Get("/", "Connection: close\r\n")));
  const auto raw = client.ReadUntilClose();
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // The pattern starts with the blank line that ends the head, so it also proves that nothing
  // stands before the first chunk or between the chunks.
  EXPECT_NE(raw->find("\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n3\r\nhij\r\n0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(raw->find("Content-Length"), std::string::npos);
}

TEST(TestServerHttp, GzipBodyInflatesToTheScriptedText) {
  TestServer server;
  std::string text;
  // The lines add up to 1690 bytes (70 + 720 + 900 for one, two and three digit numbers) and are
  // repetitive enough that the compressed body must come out smaller.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  HttpResponse answer = HttpResponse::Text(200, text);
  answer.gzip = true;
  server.Enqueue("", answer);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/")));
  const auto response = client.ReadResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Header("Content-Encoding"), "gzip");
  EXPECT_LT(response->body.size(), text.size());
  // The client hands over the body still compressed, so the test inflates it itself and compares
  // it with the text that was scripted.
  EXPECT_EQ(GzipDecompress(response->body), text);
  // A damaged stream is reported, not inflated to something.
  std::string damaged = response->body;
  // Half the stream lacks its end, including the checksum and length that close a gzip stream, so
  // decompression has to yield no value instead of the part it could inflate.
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(GzipDecompress(damaged));
}

TEST(TestServerHttp, SplitWritesArriveApart) {
  TestServer server;
  HttpResponse answer = HttpResponse::Text(200, "0123456789ABCDEF");
  // Sixteen bytes cut at 4 and 10 give pieces of 4, 6 and 6. The gap of 150 ms keeps them apart;
  // without a pause TCP may deliver several writes in one read.
  answer.splitAt = {4, 10};
  answer.writeGap = 150ms;
  server.Enqueue("", answer);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/")));
  const auto response = client.ReadResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "0123456789ABCDEF");
  const auto& reads = client.ReadSizes();
  // Three reads for three pieces mean that the head travels with the first piece. The size of the
  // first read therefore depends on the head and is not checked.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[1], 6u);
  EXPECT_EQ(reads[2], 6u);
}

TEST(TestServerHttp, DropAfterBodyBytesClosesMidAnswer) {
  const size_t cases[] = {0, 1, 7};
  for (const size_t n : cases) {
    SCOPED_TRACE(n);
    TestServer server;
    HttpResponse answer = HttpResponse::Text(200, "0123456789");
    // The count covers body bytes only: 0 sends the complete head and nothing more, while 7 sends
    // the head and "0123456".
    answer.dropAfterBodyBytes = n;
    server.Enqueue("", answer);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(Get("/")));
    const auto raw = client.ReadUntilClose();
    ASSERT_TRUE(raw);
    const size_t headEnd = raw->find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // The head still announces all ten bytes although fewer follow, so a client can tell from the
    // length that the answer was cut off.
    EXPECT_NE(raw->find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(raw->substr(headEnd + 4), std::string("0123456789").substr(0, n));
  }
}

TEST(TestServerHttp, DropInsideAChunkLeavesTheChunkShort) {
  TestServer server;
  HttpResponse answer = HttpResponse::Text(200, "abcdefgh");
  answer.chunked = true;
  answer.splitAt = {4};
  answer.writeGap = 0ms;
  // The six bytes count payload without chunk framing: the first chunk takes 4 and the second has
  // 2 left. Its size line still says 4, and neither its closing CR LF nor the zero chunk follows.
  answer.dropAfterBodyBytes = 6;
  server.Enqueue("", answer);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/")));
  const auto raw = client.ReadUntilClose();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->substr(raw->find("\r\n\r\n") + 4), "4\r\nabcd\r\n4\r\nef");
}

TEST(TestServerHttp, DelayHoldsTheAnswerBack) {
  TestServer server;
  HttpResponse answer = HttpResponse::Text(200, "late");
  answer.delay = 400ms;
  server.Enqueue("", answer);
  RawClient client(server.Port());
  // The clock starts before the request leaves, so the measured time includes the whole delay and
  // the lower bound of 400 ms holds however slowly the threads run.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.Send(Get("/")));
  // A read that times out gives no value but leaves the connection usable: the second read on the
  // same client still receives the answer.
  EXPECT_FALSE(client.ReadResponse(150ms));
  const auto response = client.ReadResponse(5s);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST(TestServerHttp, StallNeverAnswersAndStopsPromptly) {
  // The server is held by pointer so that the test can destroy it at a chosen moment, time the
  // destruction and still use the client afterwards.
  auto server = std::make_unique<TestServer>();
  HttpResponse answer;
  answer.stall = true;
  server->Enqueue("", answer);
  RawClient client(server->Port());
  ASSERT_TRUE(client.Send(Get("/")));
  // No answer will ever arrive to show that the request was received, so the test waits on the
  // server's own record before it checks the silence.
  ASSERT_TRUE(server->WaitForRequests(1, 2s));
  EXPECT_FALSE(client.ReadResponse(300ms));
  EXPECT_EQ(server->OpenConnectionCount(), 1);
  const auto start = std::chrono::steady_clock::now();
  // Destruction has to wake the connection that is held in the stall; if it waited for that
  // connection to finish by itself, the one second limit below would be missed.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(client.ClosedByServer(1s));
}

TEST(TestServerHttp, DropConnectionsEndsStalledAndIdleConnections) {
  TestServer server;
  HttpResponse stall;
  stall.stall = true;
  server.Enqueue("/stall", stall);
  RawClient stalled(server.Port());
  RawClient idle(server.Port());
  ASSERT_TRUE(stalled.Send(Get("/stall")));
  ASSERT_TRUE(idle.Send(Get("/idle")));
  ASSERT_TRUE(idle.ReadResponse());
  // The idle client's answer shows that its own request was read, but says nothing about the
  // stalled one. Waiting for two recorded requests makes sure that both connections are in their
  // intended state before they are dropped.
  ASSERT_TRUE(server.WaitForRequests(2, 2s));
  server.DropConnections();
  EXPECT_TRUE(stalled.ClosedByServer(2s));
  EXPECT_TRUE(idle.ClosedByServer(2s));
  // The server still accepts new connections.
  RawClient fresh(server.Port());
  ASSERT_TRUE(fresh.Send(Get("/idle")));
  EXPECT_TRUE(fresh.ReadResponse());
}

TEST(TestServerHttp, RawBytesAreWrittenExactlyThenClosed) {
  TestServer server;
  HttpResponse answer;
  // The announced length of 99 does not fit the five body bytes on purpose: raw bytes go out as
  // they are, with no header added or corrected, and the close follows although the request did
  // not ask for it.
  answer.raw = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort";
  server.Enqueue("", answer);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/")));
  EXPECT_EQ(client.ReadUntilClose(), *answer.raw);
}

TEST(TestServerHttp, HeadAnswerHasLengthButNoBody) {
  TestServer server;
  server.Enqueue("", HttpResponse::Text(200, "twelve bytes"));
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const auto raw = client.ReadUntilClose();
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->find("Content-Length: 12\r\n"), std::string::npos);
  // The answer ends right behind the blank line, although its head announces the 12 bytes that a
  // GET would have received.
  EXPECT_EQ(raw->size(), raw->find("\r\n\r\n") + 4);
}

TEST(TestServerHttp, ExpectContinueGetsAnInterimAnswer) {
  TestServer server;
  RawClient client(server.Port());
  // The head is sent without its body, as a client does that waits for permission. The server must
  // answer once the head is read, since waiting for the three bytes first would leave both sides
  // waiting.
  ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
  const auto interim = client.ReadResponse();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(client.Send("abc"));
  const auto final = client.ReadResponse();
  ASSERT_TRUE(final);
  // Nothing is scripted, so the final status is 404. It arrives as a second answer to the same
  // request, after the interim 100.
  EXPECT_EQ(final->status, 404);
  EXPECT_EQ(server.Requests()[0].body, "abc");
}

struct RefusalCase {
  const char* name;
  std::string request;
  int status;
};

TEST(TestServerHttp, BadOrOversizedRequestsAreRefusedAndClosed) {
  const RefusalCase cases[] = {
      {"no version", "GET /\r\n\r\n", 400},
      {"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"bad length", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400},
      {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"chunk without its CR LF", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY", 400},
      {"head too big", "GET / HTTP/1.1\r\nX: " + std::string(3000, 'a') + "\r\n\r\n", 431},
      {"body too big", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
      {"chunked body too big", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n", 413},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The small limits make the size cases cheap: 3000 header bytes exceed 2048, and both a
    // declared 101 and the chunk size 65, hexadecimal for 101, exceed 100. In those two body cases
    // no body byte is sent, so the refusal must rest on the announced size.
    TestServer server({.maxHeaderBytes = 2048, .maxBodyBytes = 100});
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(c.request));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_TRUE(client.ClosedByServer(2s));
    // A refused request is not recorded, so tests that count requests see just those that were
    // read completely.
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}

TEST(TestServerHttp, AbsoluteTargetOfAProxyRequestGivesThePath) {
  TestServer server;
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("GET http://example.test:8080/a/b?c=d HTTP/1.1\r\nHost: example.test\r\n\r\n"));
  ASSERT_TRUE(client.ReadResponse());
  // The target keeps the absolute form as sent, while the path and query are taken from behind the
  // host and port.
  const HttpRequest r = server.Requests().at(0);
  EXPECT_EQ(r.target, "http://example.test:8080/a/b?c=d");
  EXPECT_EQ(r.path, "/a/b");
  EXPECT_EQ(r.query, "c=d");
}

TEST(TestServerHttp, WaitForRequestsGivesUpAfterItsTime) {
  TestServer server;
  const auto start = std::chrono::steady_clock::now();
  // With no client yet the wait has to run its full time and report failure; the lower bound below
  // catches a return that comes too early.
  EXPECT_FALSE(server.WaitForRequests(1, 100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/")));
  EXPECT_TRUE(server.WaitForRequests(1, 2s));
  server.ClearRequests();
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(TestServerHttp, ConnectionsBeyondTheLimitAreClosed) {
  TestServer server({.maxConnections = 1});
  RawClient first(server.Port());
  ASSERT_TRUE(first.Send(Get("/")));
  // Reading the first answer makes sure that the first connection holds the single slot before the
  // second one is opened.
  ASSERT_TRUE(first.ReadResponse());
  RawClient second(server.Port());
  EXPECT_TRUE(second.ClosedByServer(2s));
  // The connection that was turned away is not counted, so the total stays at 1.
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// libcurl as an independent client: its own Basic and Digest code must get through.
struct CurlAnswer {
  // The result of the transfer itself. A status such as 401 still leaves it at CURLE_OK, since
  // libcurl is not told to treat HTTP errors as failures.
  CURLcode code = CURLE_OK;
  // Must be a long, because `curl_easy_getinfo` writes the response code through a pointer to
  // long.
  long status = 0;
  std::string body;
};

// Write callback for libcurl, which may call it several times for one body. The data has no
// terminating zero, so it is appended by length, and returning another number than was passed in
// would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Fetches a URL with a fresh handle, so no connection or login state carries over between calls. A
// null `userPassword` leaves authentication off, and `authScheme` is then ignored.
CurlAnswer CurlGet(const std::string& url, long authScheme, const char* userPassword) {
  CurlAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which do not mix well with a process that
  // also runs server threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (userPassword) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, authScheme);
    curl_easy_setopt(curl, CURLOPT_USERPWD, userPassword);
  }
  answer.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  return answer;
}

// `digest` selects what the server demands and `curlScheme` what the client may use. They are
// separate so that the last case can set one against the other.
struct AuthCase {
  const char* name;
  bool digest;
  long curlScheme;
  const char* credentials;
  long status;
};

TEST(TestServerHttp, ServerAuthenticationChallengesUntilCredentialsMatch) {
  const AuthCase cases[] = {
      {"basic, none", false, CURLAUTH_BASIC, nullptr, 401},
      {"basic, right", false, CURLAUTH_BASIC, "ann:s3cret", 200},
      {"basic, wrong password", false, CURLAUTH_BASIC, "ann:wrong", 401},
      {"basic, wrong user", false, CURLAUTH_BASIC, "bob:s3cret", 401},
      {"digest, none", true, CURLAUTH_DIGEST, nullptr, 401},
      {"digest, right", true, CURLAUTH_DIGEST, "ann:s3cret", 200},
      {"digest, wrong password", true, CURLAUTH_DIGEST, "ann:wrong", 401},
      {"digest demanded, basic sent", true, CURLAUTH_BASIC, "ann:s3cret", 401},
  };
  for (const AuthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    if (c.digest) server.RequireDigestAuth("ann", "s3cret");
    else server.RequireBasicAuth("ann", "s3cret");
    // With Digest, libcurl first gets a challenge and then repeats the request. The queued answer
    // must survive that first round, or the right credentials would end in a 404.
    server.Enqueue("/secret", HttpResponse::Text(200, "inside"));
    // The query is part of the URI that a Digest client signs, so the server has to verify against
    // the full target and not just the path.
    const CurlAnswer answer = CurlGet(server.BaseUrl() + "/secret?x=1", c.curlScheme, c.credentials);
    ASSERT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body == "inside", c.status == 200);
  }
}

TEST(TestServerHttp, ChallengeNamesTheSchemeAndKeepsTheQueuedAnswer) {
  TestServer server;
  // The proxy form uses status 407 with Proxy-Authenticate and Proxy-Authorization in place of 401
  // with WWW-Authenticate and Authorization.
  server.RequireBasicAuth("u", "p", /*proxy=*/true);
  server.Enqueue("", HttpResponse::Text(200, "through"));
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("http://elsewhere/x")));
  const auto challenge = client.ReadResponse();
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->status, 407);
  EXPECT_EQ(challenge->Header("Proxy-Authenticate"), "Basic realm=\"kxtest\"");
  // Server credentials do not satisfy a proxy demand.
  ASSERT_TRUE(client.Send(Get("/x", "Authorization: Basic " + Base64Encode("u:p") + "\r\n")));
  EXPECT_EQ(client.ReadResponse()->status, 407);
  ASSERT_TRUE(client.Send(Get("/x", "Proxy-Authorization: Basic " + Base64Encode("u:p") + "\r\n")));
  const auto through = client.ReadResponse();
  // Two refusals came before this request, yet the single queued answer is still there: a
  // challenge by the server does not use up a script.
  EXPECT_EQ(through->status, 200);
  EXPECT_EQ(through->body, "through");
}

TEST(TestServerHttp, QueuedChallengesAreAnsweredInTurn) {
  // Queued challenges refuse even right credentials, one answer each, so a test can count how
  // often a client re-sends.
  TestServer server;
  // The four challenges are shared out below: libcurl takes one, the raw client takes three, and
  // the request after those finds the queue empty and gets a 404.
  for (int i = 0; i < 4; ++i) server.Enqueue("/c", HttpResponse::BasicChallenge());
  const CurlAnswer answer = CurlGet(server.BaseUrl() + "/c", CURLAUTH_BASIC, "u:p");
  ASSERT_EQ(answer.code, CURLE_OK);
  EXPECT_EQ(answer.status, 401);
  ASSERT_EQ(server.RequestCount(), 1u);  // libcurl sends Basic at once and stops at the refusal
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic " + Base64Encode("u:p"));
  RawClient client(server.Port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.Send(Get("/c")));
    const auto challenge = client.ReadResponse();
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->status, 401);
    EXPECT_EQ(challenge->Header("WWW-Authenticate"), "Basic realm=\"kxtest\"");
  }
  ASSERT_TRUE(client.Send(Get("/c")));
  EXPECT_EQ(client.ReadResponse()->status, 404);
}

TEST(TestServerHttp, DigestAcceptsOnlyAnIssuedNonceAndTheRequestUri) {
  TestServer server;
  server.RequireDigestAuth("ann", "pw");
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send(Get("/d")));
  const auto challenge = client.ReadResponse();
  ASSERT_TRUE(challenge);
  const std::string header = *challenge->Header("WWW-Authenticate");
  // The 7 skips `nonce="` itself, so `at` points to the first character of the value, which runs
  // up to the next quote.
  const size_t at = header.find("nonce=\"") + 7;
  const std::string nonce = header.substr(at, header.find('"', at) - at);
  // Builds a Digest header whose hash is correct for the nonce and URI it is given. A refusal
  // below therefore comes from the nonce or the URI and not from faulty arithmetic. The realm must
  // be the one the server names in its challenge, since it is part of the first hash.
  auto authorization = [&](const std::string& useNonce, const std::string& uri) {
    const std::string ha1 = Md5Hex("ann:kxtest:pw");
    const std::string ha2 = Md5Hex("GET:" + uri);
    const std::string response = Md5Hex(ha1 + ":" + useNonce + ":00000001:abc:auth:" + ha2);
    return "Authorization: Digest username=\"ann\", realm=\"kxtest\", nonce=\"" + useNonce +
           "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"abc\", response=\"" + response + "\"\r\n";
  };
  const std::tuple<std::string, std::string, int> cases[] = {
      {nonce, "/d", 404},            // accepted: nothing scripted behind it
      {"0123456789abcdef", "/d", 401},  // a nonce the server never issued
      {nonce, "/other", 401},        // signed for another URI
  };
  for (const auto& [useNonce, uri, status] : cases) {
    ASSERT_TRUE(client.Send(Get("/d", authorization(useNonce, uri))));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, status) << useNonce << " " << uri;
  }
}

}  // namespace
}  // namespace kxtest
