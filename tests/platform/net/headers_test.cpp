// Request header editing and header queries, through the public calls.
#include <gtest/gtest.h>

#include <cstring>

#include "net_test_support.h"

using namespace nettest;
using kxtest::HttpResponse;
using kxtest::TestServer;

namespace {

// Exercises the public WinHTTP calls that edit request headers, build the request URL and query
// answer heads. Two tables drive parameterized tests: one edits the list of an unsent request and
// reads it back as raw text, the other has a test server write a raw answer and queries its head
// by level, name and index. The remaining tests stand alone, and those that need the wire queue an
// answer or set a handler, run the exchange, and then read what the server recorded. Handles nest
// as session, connection and request, and a request is edited before it is sent.
struct HeaderEdit {
  const char* name;
  const char16_t* before;  // lines added first with WINHTTP_ADDREQ_FLAG_ADD (may be empty)
  const char16_t* line;
  DWORD modifiers;
  DWORD error;             // of the second call
  const char16_t* after;   // the request headers afterwards, CR LF separated, blank line at the end
};

// Holds no state of its own; each row of the table below becomes one test, named after the row.
class RequestHeaderEdits : public testing::TestWithParam<HeaderEdit> {};

// Checks the error and the whole resulting list together, so a refused edit must also show that it
// left the earlier lines as they were. The request is never sent, so no server is needed.
TEST_P(RequestHeaderEdits, GiveTheExpectedList) {
  const HeaderEdit& c = GetParam();
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"localhost", 80, 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  // An empty text is refused with ERROR_INVALID_PARAMETER, as the row EmptyTextIsRefused shows, so
  // a row without earlier lines has to skip this call.
  if (*c.before) {
    ASSERT_TRUE(WinHttpAddRequestHeaders(request.get(), c.before, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  }
  // A length of -1 tells the call that the text ends at its terminator.
  BOOL ok = WinHttpAddRequestHeaders(request.get(), c.line, static_cast<DWORD>(-1), c.modifiers);
  // The last error is read only after a failure, since a success need not reset it; success counts
  // as 0 here.
  EXPECT_EQ(ok ? 0u : GetLastError(), c.error);
  // Without the request flag this level would read the answer's head. A list without headers still
  // reads as the closing blank line, "\r\n".
  EXPECT_EQ(QueryText(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF | WINHTTP_QUERY_FLAG_REQUEST_HEADERS),
            std::u16string(c.after));
}

constexpr DWORD kAdd = WINHTTP_ADDREQ_FLAG_ADD;
constexpr DWORD kReplace = WINHTTP_ADDREQ_FLAG_REPLACE;

// A replacement finds its header whatever the case and keeps the stored name and place: "a: 9"
// over "A: 1" gives "A: 9", still ahead of B. An empty value with kReplace removes the header,
// while "Cookie:" with kAdd stores an empty one, which the next line joins without a separator. A
// block takes effect whole or not at all: "A:\r\nC: 4" with kReplace alone fails at the missing C,
// and both A lines are back in front of B afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestHeaderEdits,
    testing::Values(
        HeaderEdit{"AddKeepsDuplicates", u"A: 1", u"A: 2", kAdd, 0, u"A: 1\r\nA: 2\r\n\r\n"},
        HeaderEdit{"ReplaceChangesValue", u"A: 1\r\nB: 2", u"a: 9", kReplace | kAdd, 0, u"A: 9\r\nB: 2\r\n\r\n"},
        HeaderEdit{"ReplaceAddsWhenMissing", u"", u"C: 3", kReplace | kAdd, 0, u"C: 3\r\n\r\n"},
        HeaderEdit{"ReplaceAloneNeedsTheHeader", u"", u"C: 3", kReplace, ERROR_WINHTTP_HEADER_NOT_FOUND, u"\r\n"},
        HeaderEdit{"ReplaceWithEmptyRemoves", u"A: 1\r\nB: 2", u"A:", kReplace, 0, u"B: 2\r\n\r\n"},
        HeaderEdit{"AddIfNewRefusesExisting", u"A: 1", u"A: 2", WINHTTP_ADDREQ_FLAG_ADD_IF_NEW,
                   ERROR_WINHTTP_HEADER_ALREADY_EXISTS, u"A: 1\r\n\r\n"},
        HeaderEdit{"CoalesceWithComma", u"A: 1", u"A: 2", kAdd | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, 0,
                   u"A: 1, 2\r\n\r\n"},
        HeaderEdit{"CookieLinesCoalesceWithSemicolon", u"Cookie:", u"Cookie: a=1; b=2",
                   kAdd | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON, 0, u"Cookie: a=1; b=2\r\n\r\n"},
        HeaderEdit{"SeveralLinesAtOnce", u"", u"A: 1\r\nB: 2\r\n\r\n", kAdd, 0, u"A: 1\r\nB: 2\r\n\r\n"},
        HeaderEdit{"BareCarriageReturnsSplitLines", u"", u"A: 1\rB: 2", kAdd, 0, u"A: 1\r\nB: 2\r\n\r\n"},
        HeaderEdit{"BlankLinesAnywhereAreSkipped", u"", u"\r\n \nA: 1\n\n\tB: 2\r\n\r", kAdd, 0,
                   u"A: 1\r\nB: 2\r\n\r\n"},
        HeaderEdit{"BadLineAfterBlankLinesRefusesAll", u"", u"A: 1\r\n\r\n:2", kAdd, ERROR_WINHTTP_INVALID_HEADER,
                   u"\r\n"},
        HeaderEdit{"LineWithoutColonIsRefusedWhole", u"", u"A: 1\r\nno colon here", kAdd,
                   ERROR_WINHTTP_INVALID_HEADER, u"\r\n"},
        HeaderEdit{"NameWithBlankIsRefused", u"", u"Bad Name: 1", kAdd, ERROR_WINHTTP_INVALID_HEADER, u"\r\n"},
        HeaderEdit{"EmptyTextIsRefused", u"", u"", kAdd, static_cast<DWORD>(ERROR_INVALID_PARAMETER), u"\r\n"},
        HeaderEdit{"RefusedBlockUndoesItsReplacements", u"A: 1\r\nB: 2", u"a: 9\r\nC: 3\r\nbad", kReplace | kAdd,
                   ERROR_WINHTTP_INVALID_HEADER, u"A: 1\r\nB: 2\r\n\r\n"},
        HeaderEdit{"FailedBlockRestoresRemovedLines", u"A: 1\r\nA: 2\r\nB: 3", u"A:\r\nC: 4", kReplace,
                   ERROR_WINHTTP_HEADER_NOT_FOUND, u"A: 1\r\nA: 2\r\nB: 3\r\n\r\n"},
        HeaderEdit{"CoalescedLinesOfOneBlockJoinInOrder", u"A: 1\r\nB: 2", u"A: 2\r\nB: x\r\nA: 3",
                   kAdd | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, 0, u"A: 1, 2, 3\r\nB: 2, x\r\n\r\n"}),
    [](const testing::TestParamInfo<HeaderEdit>& info) { return std::string(info.param.name); });

}  // namespace

// Many edits of one request's headers (each leaves text behind that is dropped from time to
// time) keep every header's latest value, in the list and on the wire.
TEST(WinHttpHeaders, ManyEditsKeepTheLatestValues) {
  TestServer server;
  server.Enqueue("/", HttpResponse::Text(200, "x"));
  Client client(server);
  HINTERNET request = client.request.get();
  // X-Turn has to exist before the loop, because kReplace without kAdd fails for a missing header.
  // X-First is not touched again and shows that edits to its neighbours leave it alone.
  ASSERT_TRUE(WinHttpAddRequestHeaders(request, u"X-First: kept\r\nX-Turn: 0", static_cast<DWORD>(-1), kAdd));
  std::u16string list;
  for (int i = 1; i <= 3000; ++i) {
    // The zero to six dots make the new value differ in length from the one it replaces. The last
    // turn has 3000 % 7 = 4 of them, hence "3000....".
    const std::u16string turn = u"X-Turn: " + KxFromUtf8(std::to_string(i) + std::string(i % 7, '.'));
    ASSERT_TRUE(WinHttpAddRequestHeaders(request, turn.c_str(), static_cast<DWORD>(-1), kReplace)) << i;
    // Runs six times, for 500 up to 3000. The first run creates X-List and the later ones extend
    // it, so coalescing is mixed in with the replacements.
    if (i % 500 == 0) {
      const std::u16string item = u"X-List: " + KxFromUtf8(std::to_string(i));
      ASSERT_TRUE(WinHttpAddRequestHeaders(request, item.c_str(), static_cast<DWORD>(-1),
                                           kAdd | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA));
      // Builds the same text independently, with the comma and blank that coalescing puts between
      // two values: "500, 1000" after the second run.
      list += (list.empty() ? u"" : u", ") + KxFromUtf8(std::to_string(i));
    }
  }
  // X-List comes last because it was first added at turn 500, and X-Turn keeps its place through
  // its replacements.
  const std::u16string expected = u"X-First: kept\r\nX-Turn: 3000....\r\nX-List: " + list + u"\r\n\r\n";
  EXPECT_EQ(QueryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF | WINHTTP_QUERY_FLAG_REQUEST_HEADERS), expected);
  // The server has a request to show only once the exchange has run, so the checks on the wire
  // come after it.
  ASSERT_EQ(Exchange(request).status, 200u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A header that did not arrive becomes an empty text here and fails the comparison, instead of
  // reading an empty optional.
  EXPECT_EQ(requests[0].Header("X-First").value_or(""), "kept");
  EXPECT_EQ(requests[0].Header("X-Turn").value_or(""), "3000....");
  EXPECT_EQ(requests[0].Header("X-List").value_or(""), KxToUtf8(list));
}

// One call passes two lines parted by a line feed alone. The result is judged by what the server
// parsed, since a line feed left inside the value of X-A would matter on the wire.
TEST(WinHttpHeaders, LoneLineFeedsCannotSmuggleAHeader) {
  TestServer server;
  server.Enqueue("/", HttpResponse::Text(200, "x"));
  Client client(server);
  ASSERT_TRUE(WinHttpAddRequestHeaders(client.request.get(), u"X-A: 1\nX-B: 2", static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_EQ(Exchange(client.request.get()).status, 200u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-A").value_or(""), "1");  // each line its own header, nothing glued
  EXPECT_EQ(requests[0].Header("X-B").value_or(""), "2");
}

// Takes one answer through the ways a query can end: too small a buffer, text, number, a value
// that is no number, repeated headers, a missing header and an unknown level. The size is both
// input and output, so it is set again before each call that passes a buffer.
TEST(WinHttpHeaders, QueriesFollowTheBufferRules) {
  TestServer server;
  // The five bytes of the body are where the Content-Length of 5 comes from, and the two cookies
  // give the index loop something to step through.
  server.Enqueue("/", HttpResponse::Text(200, "12345").With("Set-Cookie", "a=1").With("Set-Cookie", "b=2"));
  Client client(server);
  ASSERT_EQ(Exchange(client.request.get()).status, 200u);
  HINTERNET request = client.request.get();

  // Size first: the need includes the terminator, in bytes.
  DWORD size = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, nullptr, nullptr, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 4u);  // "5" and its terminator, in bytes
  char16_t text[8] = {};
  size = sizeof text;
  ASSERT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, nullptr, text, &size, nullptr));
  EXPECT_EQ(std::u16string(text), u"5");
  // After a success the size leaves out the terminator, so the same value that needed 4 bytes now
  // reports 2.
  EXPECT_EQ(size, 2u);

  // With the number flag the buffer is a DWORD and the size is that of the DWORD, not of a text.
  DWORD number = 0;
  size = sizeof number;
  ASSERT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &number,
                                  &size, nullptr));
  EXPECT_EQ(number, 5u);
  size = sizeof number;
  // The header is present but its text is no number, which gives a different error from a missing
  // header.
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &number,
                                   &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // Repeated headers by index; the index moves on success only.
  DWORD index = 0;
  std::vector<std::u16string> cookies;
  // Any failure ends the loop, so the error checked after it tells the expected end of the cookies
  // from another fault. The index goes from 0 to 1 to 2, and the third call fails and leaves it at
  // 2.
  for (;;) {
    char16_t value[32] = {};
    // Needed on each pass: reading "a=1" leaves the size at 6 bytes, too few for "b=2" with its
    // terminator, which takes 8.
    size = sizeof value;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_SET_COOKIE, nullptr, value, &size, &index)) break;
    cookies.emplace_back(value);
  }
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(cookies, (std::vector<std::u16string>{u"a=1", u"b=2"}));
  EXPECT_EQ(index, 2u);

  size = sizeof text;
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, u"X-Not-There", text, &size, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
  size = sizeof text;
  // A level the layer does not know is told apart from a known level whose header is missing.
  EXPECT_FALSE(WinHttpQueryHeaders(request, 999, nullptr, text, &size, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INVALID_QUERY_REQUEST);
}

// Covers both places where a caller's text could change the shape of the request: the server name,
// and the verb at the head of the request line.
TEST(WinHttpHeaders, ServerNamesThatWouldChangeTheUrlAreRefused) {
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  // In a URL a slash would start the path, a question mark the query, and an at sign would turn
  // the text before it into a user name. The last name opens a bracket without closing it.
  for (const char16_t* name : {u"evil.example/path", u"a b", u"user@host", u"host?x", u"", u"[::1"}) {
    EXPECT_EQ(WinHttpConnect(session.get(), name, 80, 0), nullptr) << KxToUtf8(name);
  }
  // An IPv6 address is accepted with and without its brackets.
  for (const char16_t* name : {u"localhost", u"127.0.0.1", u"::1", u"[::1]", u"my-host.example"}) {
    OwnedHandle connection(WinHttpConnect(session.get(), name, 80, 0));
    EXPECT_TRUE(connection) << KxToUtf8(name);
  }
  // The connection itself is valid, so the refusal below can only be due to the verb, whose blanks
  // and line end would write a request line of their own.
  OwnedHandle connection(WinHttpConnect(session.get(), u"localhost", 80, 0));
  EXPECT_EQ(WinHttpOpenRequest(connection.get(), u"GET /x HTTP/1.1\r\n", nullptr, nullptr, nullptr, nullptr, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Opens a request for each object name and reads the composed URL back as an option, so nothing is
// sent. By default blanks and characters beyond ASCII are escaped as UTF-8 while an existing "%41"
// stays. WINHTTP_FLAG_ESCAPE_PERCENT turns it into "%2541", and the two DISABLE flags leave the
// query or the whole name as given. A name without a leading slash gets one, and an empty name
// becomes "/".
TEST(WinHttpHeaders, ObjectNamesAreEscapedInTheUrl) {
  struct Case {
    const char16_t* object;
    DWORD flags;
    const char16_t* url;
  };
  // U+1F600 is a surrogate pair: four bytes of UTF-8.
  const Case kCases[] = {
      {u"/a b/\u00e9?q=1 2", 0, u"https://localhost:8443/a%20b/%C3%A9?q=1%202"},
      {u"a\u00e9\u20ac%41?q=\U0001F600&x", 0, u"https://localhost:8443/a%C3%A9%E2%82%AC%41?q=%F0%9F%98%80&x"},
      {u"/p%41 ?q=%41", WINHTTP_FLAG_ESCAPE_PERCENT, u"https://localhost:8443/p%2541%20?q=%2541"},
      {u"/p q?r s\u00e9", WINHTTP_FLAG_ESCAPE_DISABLE_QUERY, u"https://localhost:8443/p%20q?r s\u00e9"},
      {u"/\u00e9%41?\U0001F600", WINHTTP_FLAG_ESCAPE_DISABLE, u"https://localhost:8443/\u00e9%41?\U0001F600"},
      {u"", 0, u"https://localhost:8443/"},
  };
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"localhost", 8443, 0));
  for (const Case& c : kCases) {
    // The secure flag selects https, and the port shows in each expected URL because 8443 is not
    // the default for that scheme.
    OwnedHandle request(
        WinHttpOpenRequest(connection.get(), u"GET", c.object, nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE | c.flags));
    ASSERT_TRUE(request) << KxToUtf8(c.object);
    char16_t url[128] = {};
    DWORD size = sizeof url;
    ASSERT_TRUE(WinHttpQueryOption(request.get(), WINHTTP_OPTION_URL, url, &size));
    EXPECT_EQ(std::u16string(url), c.url) << KxToUtf8(c.object) << " " << c.flags;
  }
}

// Follows text both ways: the path and the added headers must reach the server as UTF-8 bytes, and
// the answer's bytes must come back as UTF-16.
TEST(WinHttpHeaders, TextsBeyondAsciiCrossTheWireInUtf8) {
  TestServer server;
  // X-Utf8 carries a two-byte and a three-byte sequence, while the lone E9 in X-Latin is not valid
  // UTF-8 and needs the other reading.
  server.SetHandler([](const kxtest::HttpRequest&) {
    return HttpResponse::Text(200, "x")
        .With("X-Plain", "plain")
        .With("X-Utf8", "caf\xC3\xA9 \xE2\x82\xAC")
        .With("X-Latin", "caf\xE9");
  });
  Client client(server, u"GET", u"/a b/\u00e9?q=1 2");
  ASSERT_TRUE(WinHttpAddRequestHeaders(client.request.get(), u"X-Name: caf\u00e9 \u20ac\r\nX-Ascii: plain\r\n",
                                       static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_EQ(Exchange(client.request.get()).status, 200u);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/a%20b/%C3%A9?q=1%202");
  EXPECT_EQ(requests[0].Header("X-Name").value_or(""), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(requests[0].Header("X-Ascii").value_or(""), "plain");

  // Valid UTF-8 is decoded; other bytes are taken one by one as ISO 8859-1.
  const struct {
    const char16_t* name;
    const char16_t* value;
  } kAnswers[] = {{u"X-Plain", u"plain"}, {u"X-Utf8", u"caf\u00e9 \u20ac"}, {u"X-Latin", u"caf\u00e9"}};
  for (const auto& answer : kAnswers)
    EXPECT_EQ(QueryText(client.request.get(), WINHTTP_QUERY_CUSTOM, answer.name), answer.value)
        << KxToUtf8(answer.name);
  // Queried singly each value is decoded by itself, but in the raw text the lone E9 makes every
  // byte a character. X-Utf8 would therefore read differently here, so only the two lines that
  // look the same either way are searched for.
  const std::u16string raw = QueryText(client.request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF);
  // The line ends on both sides pin the match to a complete header line.
  EXPECT_NE(raw.find(u"\r\nX-Latin: caf\u00e9\r\n"), std::u16string::npos) << KxToUtf8(raw);
  EXPECT_NE(raw.find(u"\r\nX-Plain: plain\r\n"), std::u16string::npos) << KxToUtf8(raw);
}

TEST(WinHttpHeaders, EachRequestOfASessionSendsOnlyItsOwnSettings) {
  // Requests of a session take turns on the same kept libcurl handles; nothing of one request's
  // method, body or headers may reach the next.
  TestServer server;
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "body"); });
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.Port(), 0));
  // The order matters: a step with a body or header is followed by one without. PUT leaves a body
  // and X-Step behind for HEAD to show, HEAD's lack of an answer body must not carry over to GET,
  // and DELETE's header must not show up in POST.
  const struct {
    const char16_t* verb;
    const char16_t* header;
    std::string body;
    std::string answer;  // the body read back
  } kSteps[] = {
      {u"PUT", u"X-Step: put", "put-body", "body"},
      {u"HEAD", nullptr, "", ""},
      {u"GET", nullptr, "", "body"},
      {u"DELETE", u"X-Step: delete", "", "body"},
      {u"POST", nullptr, "post-body", "body"},
  };
  for (const auto& step : kSteps) {
    OwnedHandle request(WinHttpOpenRequest(connection.get(), step.verb, u"/s", nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(request);
    if (step.header) {
      ASSERT_TRUE(WinHttpAddRequestHeaders(request.get(), step.header, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
    }
    Answer answer = Exchange(request.get(), step.body);
    EXPECT_EQ(answer.error, 0u) << KxToUtf8(step.verb);
    EXPECT_EQ(answer.body, step.answer) << KxToUtf8(step.verb);
  }
  auto requests = server.Requests();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(requests.size(), std::size(kSteps));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(KxToUtf8(kSteps[i].verb));
    EXPECT_EQ(requests[i].method, KxToUtf8(kSteps[i].verb));
    EXPECT_EQ(requests[i].body, kSteps[i].body);
    // Takes all values of the header, so a leftover next to the step's own line would be counted
    // too.
    const std::vector<std::string> steps = requests[i].HeaderValues("X-Step");
    EXPECT_EQ(steps.size(), kSteps[i].header ? 1u : 0u);
    // The same connection throughout shows that the requests really did share what was kept; on
    // fresh connections the checks above would prove less.
    EXPECT_EQ(requests[i].connection, requests[0].connection);
  }
}

namespace {

// One question put to a received head. The index picks among headers of the same name, counting
// from 0.
struct HeadQuery {
  DWORD level;
  const char16_t* name;  // for WINHTTP_QUERY_CUSTOM
  DWORD index;
  std::u16string expected;  // empty: not found
};

// One answer together with the queries made of it, so several readings can be compared against the
// same bytes.
struct RawHead {
  const char* name;
  std::string wire;  // the whole answer as the server writes it
  std::vector<HeadQuery> queries;
};

class ResponseHeadQueries : public testing::TestWithParam<RawHead> {};

// Heads as servers write them, folded lines, padding, repeats, interim answers and
// bytes beyond ASCII, each read back through WinHttpQueryHeaders.
TEST_P(ResponseHeadQueries, ReadTheHeadAsItArrived) {
  const RawHead& c = GetParam();
  TestServer server;
  HttpResponse answer;
  answer.raw = c.wire;
  server.Enqueue("/", answer);
  Client client(server);
  // Sends and receives directly, as only the head is of interest and the final answers have no
  // body.
  ASSERT_TRUE(WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(client.request.get(), nullptr));
  for (const HeadQuery& query : c.queries) {
    const std::string what = std::to_string(query.level) + " " + (query.name ? KxToUtf8(query.name) : "") + " #" +
                             std::to_string(query.index);
    // The call advances the index it is given, so it works on a copy and the table's value stays
    // for the check at the end.
    DWORD index = query.index;
    DWORD size = 0;
    // Asks for the size without a buffer. This fails either way, and the error tells a missing
    // header from one that is there.
    const BOOL sized = WinHttpQueryHeaders(client.request.get(), query.level, query.name, nullptr, &size, &index);
    if (query.expected.empty()) {
      EXPECT_FALSE(sized) << what;
      EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND) << what;
      continue;
    }
    ASSERT_FALSE(sized) << what;
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << what;
    // The need counts the terminator and is in bytes: "one two" has 7 characters, so (7 + 1) * 2 =
    // 16.
    EXPECT_EQ(size, (query.expected.size() + 1) * sizeof(char16_t)) << what;
    // One byte short is still too small; the exact size fits, also at an odd address.
    const DWORD needed = size;
    // The spare byte lets the text start at offset 1, an odd address, and the 0xCC filling shows
    // whether a refused call wrote anything.
    std::vector<unsigned char> bytes(needed + 1, 0xCC);
    size = needed - 1;
    EXPECT_FALSE(WinHttpQueryHeaders(client.request.get(), query.level, query.name, bytes.data() + 1, &size, &index))
        << what;
    // The failed call puts the full need back into the size, and the next call relies on this to
    // pass the exact size.
    EXPECT_EQ(size, needed) << what;
    EXPECT_EQ(bytes[1], 0xCC) << what << ": written into a buffer too small";
    ASSERT_TRUE(WinHttpQueryHeaders(client.request.get(), query.level, query.name, bytes.data() + 1, &size, &index))
        << what << " error " << GetLastError();
    EXPECT_EQ(size, needed - sizeof(char16_t)) << what;
    // The text is copied out because a char16_t must not be read at an odd address. The string has
    // room for the terminator, which is checked and then dropped before comparing.
    std::u16string text(needed / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data() + 1, needed);
    EXPECT_EQ(text.back(), u'\0') << what << ": no terminator";
    text.pop_back();
    EXPECT_EQ(text, query.expected) << what;
    // The two failed calls must have left the index alone, so one success moves it by exactly one.
    if (query.level == WINHTTP_QUERY_CUSTOM) { EXPECT_EQ(index, query.index + 1) << what; }
  }
}

constexpr DWORD kCustom = WINHTTP_QUERY_CUSTOM;
constexpr DWORD kCrlf = WINHTTP_QUERY_RAW_HEADERS_CRLF;
// Here the lines end in a zero character instead of CR LF. The expected texts need the s suffix,
// since a plain literal would be cut at its first zero.
constexpr DWORD kNul = WINHTTP_QUERY_RAW_HEADERS;
using namespace std::string_literals;

// A folded line joins with one blank, so "one\r\n \t two" reads "one two", also in the raw text.
// Padding around a name and value is trimmed for a query by name but kept in the raw text, and so
// is the double blank in the reason phrase. Two X-Rep lines answer index 0 and 1, and index 2 is
// not found. An interim 100 answer leaves neither its header nor its status line behind.
INSTANTIATE_TEST_SUITE_P(
    Heads, ResponseHeadQueries,
    testing::Values(
        RawHead{"FoldedLineJoinsTheOneItContinues",
                "HTTP/1.1 200 OK\r\nX-Fold: one\r\n \t two\r\nContent-Length: 0\r\n\r\n",
                {{kCustom, u"X-Fold", 0, u"one two"},
                 {kCrlf, nullptr, 0, u"HTTP/1.1 200 OK\r\nX-Fold: one two\r\nContent-Length: 0\r\n\r\n"}}},
        RawHead{"PaddingIsTrimmedAndRepeatsAreCounted",
                "HTTP/1.1 203 Not Quite  Right\r\nX-Pad \t:   v  \r\nx-rep: 1\r\nX-Rep: 2\r\nContent-Length: 0\r\n\r\n",
                {{kCustom, u"x-pad", 0, u"v"},
                 {kCustom, u"X-REP", 0, u"1"},
                 {kCustom, u"X-Rep", 1, u"2"},
                 {kCustom, u"X-Rep", 2, u""},
                 {WINHTTP_QUERY_STATUS_TEXT, nullptr, 0, u"Not Quite  Right"},
                 {WINHTTP_QUERY_VERSION, nullptr, 0, u"HTTP/1.1"},
                 {WINHTTP_QUERY_STATUS_CODE, nullptr, 0, u"203"},
                 {kNul, nullptr, 0,
                  u"HTTP/1.1 203 Not Quite  Right\0X-Pad \t:   v  \0x-rep: 1\0X-Rep: 2\0Content-Length: 0\0\0"s}}},
        RawHead{"InterimAnswerIsNotTheHead",
                "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                {{kCustom, u"X-Interim", 0, u""},
                 {kCrlf, nullptr, 0, u"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}},
        RawHead{"BytesBeyondAsciiInTheRawText",
                "HTTP/1.1 200 OK\r\nX-Utf8: caf\xC3\xA9\r\nX-Latin: caf\xE9\r\nContent-Length: 0\r\n\r\n",
                {{kCustom, u"X-Utf8", 0, u"caf\u00e9"},
                 // One byte that is not UTF-8 makes the whole raw text one character per byte.
                 {kCrlf, nullptr, 0,
                  u"HTTP/1.1 200 OK\r\nX-Utf8: caf\u00c3\u00a9\r\nX-Latin: caf\u00e9\r\nContent-Length: 0\r\n\r\n"},
                 {kNul, nullptr, 0,
                  u"HTTP/1.1 200 OK\0X-Utf8: caf\u00c3\u00a9\0X-Latin: caf\u00e9\0Content-Length: 0\0\0"s}}},
        RawHead{"Utf8RawTextIsDecoded",
                "HTTP/1.1 200 OK\r\nX-Utf8: caf\xC3\xA9\r\nContent-Length: 0\r\n\r\n",
                {{kCrlf, nullptr, 0, u"HTTP/1.1 200 OK\r\nX-Utf8: caf\u00e9\r\nContent-Length: 0\r\n\r\n"}}}),
    [](const testing::TestParamInfo<RawHead>& info) { return std::string(info.param.name); });

}  // namespace
