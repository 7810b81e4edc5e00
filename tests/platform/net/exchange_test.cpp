// Requests against the loopback test server: methods, headers both ways, bodies from memory and
// streamed, connection reuse and the status notifications.
#include <gtest/gtest.h>

#include <algorithm>

#include "net_test_support.h"

using namespace nettest;
using kxtest::HttpResponse;
using kxtest::TestServer;

TEST(WinHttpExchange, GetReturnsStatusHeadersAndBody) {
  TestServer server;
  server.Enqueue("/hello", HttpResponse::Text(200, "hello world").With("X-Answer", "42"));
  Client client(server, u"GET", u"/hello?x=1");
  ASSERT_TRUE(client.request);
  Answer answer = Exchange(client.request.get());
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, "hello world");
  // The header was sent as X-Answer; the lookup by name ignores case.
  EXPECT_EQ(QueryText(client.request.get(), WINHTTP_QUERY_CUSTOM, u"x-answer"), u"42");
  EXPECT_EQ(QueryText(client.request.get(), WINHTTP_QUERY_STATUS_TEXT), u"OK");
  std::u16string raw = QueryText(client.request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF);
  // rfind with position 0 can only match at the start, so this checks that the status line comes
  // first. The raw block must end with the empty line that closes the head.
  EXPECT_EQ(raw.rfind(u"HTTP/1.1 200 OK\r\n", 0), 0u) << KxToUtf8(raw);
  EXPECT_NE(raw.find(u"X-Answer: 42\r\n"), std::u16string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 4), u"\r\n\r\n");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/hello?x=1");
  EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), "kx net test");
  // libcurl adds an Accept header by itself unless told not to; the server must see only what the
  // caller asked for.
  EXPECT_FALSE(requests[0].Header("Accept").has_value());
  EXPECT_FALSE(requests[0].Header("Accept-Encoding").has_value());
}

TEST(WinHttpExchange, PostSendsHeadersAndBodyWithoutExpect) {
  TestServer server;
  server.Enqueue("/post", HttpResponse::Text(201, "made"));
  Client client(server, u"POST", u"/post");
  // A length of -1 means the text ends at its null character. ADD together with REPLACE overwrites
  // a header that is already set and adds one that isn't. Both lines of the one string must arrive
  // as separate headers.
  ASSERT_TRUE(WinHttpAddRequestHeaders(client.request.get(), u"X-One: 1\r\nContent-Type: text/xml\r\n",
                                       static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
  std::string body(2 * 1024 * 1024, 'b');  // large enough that libcurl would otherwise ask to continue
  // A zero byte inside the body would cut it to 7 bytes if it were handled as a C string anywhere
  // on the way.
  body[7] = '\0';
  Answer answer = Exchange(client.request.get(), body);
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.status, 201u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].Header("X-One").value_or(""), "1");
  EXPECT_EQ(requests[0].Header("Content-Type").value_or(""), "text/xml");
  EXPECT_EQ(requests[0].Header("Content-Length").value_or(""), std::to_string(body.size()));
  EXPECT_FALSE(requests[0].Header("Expect").has_value());
}

TEST(WinHttpExchange, CompressedAnswerArrivesAsSent) {
  TestServer server;
  HttpResponse compressed = HttpResponse::Text(200, "packed text, packed text, packed text");
  compressed.gzip = true;
  server.Enqueue("/z", compressed);
  Client client(server, u"GET", u"/z");
  // The caller asks for gzip itself, so unpacking is the caller's job too. The layer must keep the
  // Content-Encoding header and pass on the packed bytes; had it unpacked them, the body would
  // start with the letter p.
  WinHttpAddRequestHeaders(client.request.get(), u"Accept-Encoding: gzip", static_cast<DWORD>(-1),
                           WINHTTP_ADDREQ_FLAG_ADD);
  Answer answer = Exchange(client.request.get());
  ASSERT_EQ(answer.status, 200u);
  EXPECT_EQ(QueryText(client.request.get(), WINHTTP_QUERY_CONTENT_ENCODING), u"gzip");
  ASSERT_GE(answer.body.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(answer.body[0]), 0x1Fu);  // the gzip stream itself
  EXPECT_EQ(static_cast<unsigned char>(answer.body[1]), 0x8Bu);
}

TEST(WinHttpExchange, ChunkedAndSplitAnswersArriveWhole) {
  TestServer server;
  HttpResponse chunked = HttpResponse::Text(200, std::string(70000, 'c'));
  chunked.chunked = true;
  // Breaks at uneven places, the first after a single byte, so pieces on the wire don't line up
  // with any buffer. The uniform text reveals lost or extra bytes by its length; the order of
  // bytes is checked by LargeAnswer.
  chunked.splitAt = {1, 5000, 65000};
  server.Enqueue("/c", chunked);
  Client client(server, u"GET", u"/c");
  Answer answer = Exchange(client.request.get());
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.body, std::string(70000, 'c'));
}

// An answer several times the layer's read-ahead: the transfer stops and resumes as the caller
// reads, in small pieces, and nothing is lost, repeated or reordered; the connection still
// serves the next request.
class LargeAnswer : public testing::TestWithParam<bool> {};

TEST_P(LargeAnswer, ArrivesWholeThroughSmallReads) {
  std::string expected(1536 * 1024 + 17, '\0');
  // The letters repeat every 26 bytes, and the term i / 4093 shifts them by one more in each
  // further block of 4093. At i = 4093 the sum is 28651 + 1 = 28652, which gives 'a' where the
  // plain pattern would give 'z'. Blocks swapped or repeated at buffer boundaries therefore show
  // up.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  TestServer server;
  HttpResponse large = HttpResponse::Text(200, expected);
  large.chunked = GetParam();
  server.Enqueue("/large", large);
  server.Enqueue("/after", HttpResponse::Text(200, "next"));
  Client client(server, u"GET", u"/large");
  ASSERT_TRUE(WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
  ASSERT_TRUE(WinHttpReceiveResponse(client.request.get(), nullptr)) << GetLastError();
  std::string body;
  // Small next to the 1.5 MiB answer, so the reader needs well over 1500 calls and the transfer
  // has to wait for it.
  char piece[1000];
  for (;;) {
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(client.request.get(), piece, sizeof piece, &read)) << GetLastError();
    // A successful read of 0 bytes is the end of the body; an error would have returned false.
    if (read == 0) break;
    ASSERT_LE(read, sizeof piece);
    body.append(piece, read);
  }
  ASSERT_EQ(body.size(), expected.size());
  // Compared as a bool so that a mismatch doesn't print both texts of 1.5 MiB.
  EXPECT_TRUE(body == expected);

  // The second request goes out while the first handle is still open. It can share the connection
  // only if the large answer was consumed to its exact end; a leftover byte would spoil the next
  // response or force a new connection.
  OwnedHandle next(WinHttpOpenRequest(client.connection.get(), u"GET", u"/after", nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(next);
  Answer answer = Exchange(next.get());
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.body, "next");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// Runs the test with false and true, that is without and with chunked framing.
INSTANTIATE_TEST_SUITE_P(Framing, LargeAnswer, testing::Bool());

TEST(WinHttpExchange, RequestsOfOneSessionShareTheirConnection) {
  TestServer server;
  for (int i = 0; i < 3; ++i) server.Enqueue("/k", HttpResponse::Text(200, "again"));
  // The session is the one handle that lives through all three turns, so the open network
  // connection has to be kept with it and not with the connection handle.
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  for (int i = 0; i < 3; ++i) {
    // A new connection handle per request, as the component makes them.
    OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.Port(), 0));
    OwnedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/k", nullptr, nullptr, nullptr, 0));
    Answer answer = Exchange(request.get());
    ASSERT_EQ(answer.status, 200u) << answer.error;
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The index counts from 1, so the third request being number 3 shows that all of them used the
  // same connection.
  EXPECT_EQ(requests[2].indexOnConnection, 3);
}

TEST(WinHttpExchange, KeepAliveCanBeSwitchedOff) {
  TestServer server;
  for (int i = 0; i < 2; ++i) server.Enqueue("/k", HttpResponse::Text(200, "again"));
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.Port(), 0));
  for (int i = 0; i < 2; ++i) {
    OwnedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/k", nullptr, nullptr, nullptr, 0));
    DWORD off = WINHTTP_DISABLE_KEEP_ALIVE;
    // The feature is switched off per request, and before its send. Both requests share one
    // session and one connection handle, which would otherwise lead to a single network connection
    // as in the test above.
    ASSERT_TRUE(WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off));
    ASSERT_EQ(Exchange(request.get()).status, 200u);
  }
  EXPECT_EQ(server.ConnectionCount(), 2);
}

// Streamed bodies: the size announced at send, the bytes written in blocks of 16 KiB.
class StreamedBody : public testing::TestWithParam<size_t> {};

TEST_P(StreamedBody, ArrivesWhole) {
  const size_t size = GetParam();
  TestServer server;
  server.Enqueue("/up", HttpResponse::Text(200, "stored"));
  Client client(server, u"POST", u"/up");
  std::string body(size, '\0');
  // 23 doesn't divide the block size: 16384 % 23 is 8, so the second block starts with 'i' instead
  // of 'a', and blocks in the wrong order are noticed.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
  // No body is passed here, only the total length. That announced length is what the later writes
  // are counted against.
  ASSERT_TRUE(WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, static_cast<DWORD>(size), 0))
      << GetLastError();
  size_t offset = 0;
  while (offset < size) {
    // The last block is what remains: for 49159 bytes there are three blocks of 16384 and one of
    // 7.
    DWORD block = static_cast<DWORD>(std::min<size_t>(16384, size - offset));
    DWORD written = 0;
    ASSERT_TRUE(WinHttpWriteData(client.request.get(), body.data() + offset, block, &written)) << GetLastError();
    // A write takes the whole block or fails; partial writes are not expected.
    ASSERT_EQ(written, block);
    offset += written;
  }
  // The refused byte must not harm the request: the response still arrives, and the server has
  // exactly the announced bytes.
  DWORD extra = 0;
  EXPECT_FALSE(WinHttpWriteData(client.request.get(), "x", 1, &extra));  // more than announced
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(WinHttpReceiveResponse(client.request.get(), nullptr)) << GetLastError();
  EXPECT_EQ(StatusOf(client.request.get()), 200u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.size(), size);
  EXPECT_TRUE(requests[0].body == body);
}

// One byte, then one less than, exactly and one more than a block, and last several blocks with a
// short rest.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamedBody, testing::Values(1, 16383, 16384, 16385, 3 * 16384 + 7));

TEST(WinHttpExchange, ReceivingBeforeTheWholeBodyIsWrittenIsRefused) {
  TestServer server;
  Client client(server, u"POST", u"/up");
  // Announces 10 bytes and writes none. Receiving now would wait for a server that is itself
  // waiting for the body, so the call fails at once with a state error.
  ASSERT_TRUE(WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, 10, 0));
  EXPECT_FALSE(WinHttpReceiveResponse(client.request.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
}

TEST(WinHttpExchange, CallsOutOfOrderFailClearly) {
  TestServer server;
  Client client(server);
  DWORD size = 0, written = 0, available = 0;
  char buffer[4];
  // The request has not been sent yet. The buffer size is 0 too, but the wrong state is what gets
  // reported. The next three calls need a sent request as well and fail the same way.
  EXPECT_FALSE(WinHttpQueryHeaders(client.request.get(), WINHTTP_QUERY_STATUS_CODE, nullptr, buffer, &size, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(WinHttpWriteData(client.request.get(), "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(WinHttpReceiveResponse(client.request.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(WinHttpQueryDataAvailable(client.request.get(), &available));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // The handle is valid but belongs to a session, which is an error of type and not of state.
  EXPECT_FALSE(WinHttpSendRequest(client.session.get(), nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  // Release takes the handle out of its owner, so closing it by hand here doesn't lead to a second
  // close by the owner. The closed value must then be recognised as invalid, both by a send and by
  // another close.
  HINTERNET closed = client.request.Release();
  ASSERT_TRUE(WinHttpCloseHandle(closed));
  EXPECT_FALSE(WinHttpSendRequest(closed, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(WinHttpCloseHandle(closed));
}

TEST(WinHttpExchange, DroppedAnswerIsAConnectionError) {
  TestServer server;
  HttpResponse cut = HttpResponse::Text(200, std::string(5000, 'd'));
  // The server breaks off after 100 of 5000 bytes. The head has arrived by then, so the status is
  // 200 and the error shows only while the body is read.
  cut.dropAfterBodyBytes = 100;
  server.Enqueue("/cut", cut);
  Client client(server, u"GET", u"/cut");
  Answer answer = Exchange(client.request.get());
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.error, ERROR_WINHTTP_CONNECTION_ERROR);
  EXPECT_EQ(answer.body, std::string(100, 'd'));  // what arrived is still delivered
}

TEST(WinHttpExchange, GarbageAnswerIsAnInvalidResponse) {
  TestServer server;
  HttpResponse garbage;
  // Raw text goes out in place of a proper response. Without a status line there is no status,
  // which the Answer shows as 0.
  garbage.raw = std::string("this is not http\r\n\r\n");
  server.Enqueue("/g", garbage);
  Client client(server, u"GET", u"/g");
  Answer answer = Exchange(client.request.get());
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
}

TEST(WinHttpExchange, RedirectIsReturnedNotFollowed) {
  TestServer server;
  // The location points to port 1, away from the test server, so following it could not end in
  // this 302. The caller must be able to read the target from the header and decide for itself.
  server.Enqueue("/moved", HttpResponse::Text(302, "").With("Location", "http://127.0.0.1:1/elsewhere"));
  Client client(server, u"GET", u"/moved");
  Answer answer = Exchange(client.request.get());
  EXPECT_EQ(answer.status, 302u);
  EXPECT_EQ(QueryText(client.request.get(), WINHTTP_QUERY_LOCATION), u"http://127.0.0.1:1/elsewhere");
  EXPECT_EQ(server.RequestCount(), 1u);
}

// Notifications: a send with context 0 reports nothing; with a context, the stages in order.
TEST(WinHttpNotifications, ContextZeroReportsNothing) {
  TestServer server;
  server.Enqueue("/n", HttpResponse::Text(200, "x"));
  Recorder recorder;
  Client client(server, u"GET", u"/n");
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&recorder);
  // The session has a context and the request a callback, so the zero context of the send is the
  // only thing that can keep the recorder empty. The value at send must win over the session's.
  WinHttpSetOption(client.session.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  WinHttpSetStatusCallback(client.request.get(), &Recorder::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
  ASSERT_EQ(Exchange(client.request.get()).status, 200u);  // sends with context 0
  EXPECT_TRUE(recorder.Take().empty());
}

TEST(WinHttpNotifications, StagesOfANewConnectionInOrder) {
  TestServer server;
  server.Enqueue("/n", HttpResponse::Text(200, "abc"));
  // Declared before the handles and so destroyed after them; the callback gets its address as
  // context and may still be called while they close.
  Recorder recorder;
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  // The callback is set before the request is made, because the request takes it over from the
  // session at that moment. The return value is the previous callback, null for a new session.
  ASSERT_EQ(WinHttpSetStatusCallback(session.get(), &Recorder::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0),
            nullptr);
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.Port(), 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), u"POST", u"/n", nullptr, nullptr, nullptr, 0));
  // Announces 3 body bytes, which the write below supplies, and passes the recorder as the context
  // that switches notifications on.
  ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 3, reinterpret_cast<DWORD_PTR>(&recorder)));
  DWORD written = 0;
  ASSERT_TRUE(WinHttpWriteData(request.get(), "xyz", 3, &written));
  ASSERT_TRUE(WinHttpReceiveResponse(request.get(), nullptr));
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(request.get(), body, error));
  auto seen = recorder.Take();
  std::vector<DWORD> statuses;
  for (const Notification& n : seen) statuses.push_back(n.status);
  // Only the beginning is fixed. Reading the body may add further notifications after these eight,
  // so the list is compared as a prefix.
  const std::vector<DWORD> expected_prefix = {
      WINHTTP_CALLBACK_STATUS_RESOLVING_NAME,     WINHTTP_CALLBACK_STATUS_NAME_RESOLVED,
      WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER, WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER,
      WINHTTP_CALLBACK_STATUS_SENDING_REQUEST,    WINHTTP_CALLBACK_STATUS_REQUEST_SENT,
      WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE, WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED};
  // Has to stop the test when it fails: the comparison and the indexes below read up to eight
  // entries.
  ASSERT_GE(statuses.size(), expected_prefix.size());
  EXPECT_TRUE(std::equal(expected_prefix.begin(), expected_prefix.end(), statuses.begin()))
      << "first status " << statuses[0];
  // The indexes follow expected_prefix: 0 is the start of name resolution, 1 its result, 3 the
  // finished connection and 5 the request sent.
  EXPECT_EQ(seen[0].text, u"127.0.0.1");  // the name being resolved
  EXPECT_EQ(seen[1].text, u"127.0.0.1");  // the address found
  EXPECT_EQ(seen[3].text, u"127.0.0.1");
  EXPECT_GT(seen[5].number, 3u);  // head and body bytes
  // The callback of the session was taken by the request when it was made.
  WinHttpSetStatusCallback(session.get(), nullptr, 0, 0);
}
