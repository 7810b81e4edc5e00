// The layer's own helpers: URLs, the header list given to libcurl, proxy lists, challenges, Digest answers, error codes and
// messages, the user's proxy settings.
#include <gtest/gtest.h>

#include "auth.h"
#include "error_map.h"
#include "header_list.h"
#include "kx/environment.h"
#include "kx/net/global_memory.h"
#include "kx/net/messages.h"
#include "net_test_support.h"
#include "proxy.h"

using namespace nettest;

namespace {

// Tests the helpers mostly by direct calls with fixed inputs and results, without starting a test
// server. They cover splitting and composing URLs, choosing a proxy, reading challenges and
// answering them, translating libcurl results into codes and messages, linking header lines for
// libcurl, and finding objects by handle. Tables of rows feed the URL and proxy tests, while the
// others build their cases in place. The proxy settings test works on environment variables, which
// belong to the whole process.
struct CrackCase {
  const char16_t* url;
  DWORD error;
  INTERNET_SCHEME scheme;
  const char16_t* host;
  INTERNET_PORT port;
  const char16_t* user;
  const char16_t* password;
  const char16_t* path;
  const char16_t* extra;
};

class CrackUrl : public testing::TestWithParam<CrackCase> {};

// Supplies a buffer for each part. Each length goes in as the room in characters and comes back as
// the length of the text found.
TEST_P(CrackUrl, SplitsIntoBuffers) {
  const CrackCase& c = GetParam();
  char16_t scheme[16], host[128], user[64], password[64], path[1024], extra[1024];
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  // The lengths must match the arrays above, as the call cannot know their real size.
  parts.dwSchemeLength = 16;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 128;
  parts.lpszUserName = user;
  parts.dwUserNameLength = 64;
  parts.lpszPassword = password;
  parts.dwPasswordLength = 64;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 1024;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 1024;
  // A length of 0 tells the call that the URL ends at its terminator.
  BOOL ok = WinHttpCrackUrl(c.url, 0, 0, &parts);
  ASSERT_EQ(ok ? 0u : GetLastError(), c.error) << KxToUtf8(c.url);
  // A refused URL has no parts to compare, so the remaining fields of such a row are only
  // placeholders.
  if (!ok) return;
  EXPECT_EQ(parts.nScheme, c.scheme);
  // Building the string from the returned length checks the text and the length at once.
  EXPECT_EQ(std::u16string(host, parts.dwHostNameLength), c.host);
  EXPECT_EQ(parts.nPort, c.port);
  EXPECT_EQ(std::u16string(user, parts.dwUserNameLength), c.user);
  EXPECT_EQ(std::u16string(password, parts.dwPasswordLength), c.password);
  EXPECT_EQ(std::u16string(path, parts.dwUrlPathLength), c.path);
  EXPECT_EQ(std::u16string(extra, parts.dwExtraInfoLength), c.extra);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrackUrl,
    testing::Values(
        CrackCase{u"http://host/p/q?x=1", 0, INTERNET_SCHEME_HTTP, u"host", 80, u"", u"", u"/p/q", u"?x=1"},
        CrackCase{u"HTTPS://h.example:8443/a#frag", 0, INTERNET_SCHEME_HTTPS, u"h.example", 8443, u"", u"", u"/a",
                  u"#frag"},
        CrackCase{u"https://ann:pw@h", 0, INTERNET_SCHEME_HTTPS, u"h", 443, u"ann", u"pw", u"", u""},
        CrackCase{u"http://[::1]:81/x", 0, INTERNET_SCHEME_HTTP, u"[::1]", 81, u"", u"", u"/x", u""},
        CrackCase{u"ftp://host/file", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, 0, u"", 0, u"", u"", u"", u""},
        CrackCase{u"no scheme at all", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, 0, u"", 0, u"", u"", u"", u""},
        CrackCase{u"http://host:99999/", ERROR_WINHTTP_INVALID_URL, 0, u"", 0, u"", u"", u"", u""},
        CrackCase{u"http://host:80x/", ERROR_WINHTTP_INVALID_URL, 0, u"", 0, u"", u"", u"", u""},
        CrackCase{u"http:///path", ERROR_WINHTTP_INVALID_URL, 0, u"", 0, u"", u"", u"", u""}));

}  // namespace

// "longhost" has 8 characters, so the need reported is 9 with the terminator, in characters rather
// than bytes.
TEST(WinHttpUrls, TooSmallBufferReportsTheSizeNeeded) {
  char16_t host[4];
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 4;
  EXPECT_FALSE(WinHttpCrackUrl(u"http://longhost/", 0, 0, &parts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(parts.dwHostNameLength, 9u);
}

TEST(WinHttpUrls, PartsCanPointIntoTheUrlAndBeDecoded) {
  const char16_t* url = u"http://h/a%20b?x";
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length other than zero with a null pointer asks for a pointer into the URL instead of a
  // copy.
  parts.dwUrlPathLength = 1;
  ASSERT_TRUE(WinHttpCrackUrl(url, 0, 0, &parts));
  EXPECT_EQ(parts.lpszUrlPath, url + 8);
  EXPECT_EQ(parts.dwUrlPathLength, 6u);
  char16_t path[32];
  // Decoding changes the text, so it needs a buffer of its own. The pointer and length left by the
  // first call have to be replaced.
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 32;
  // When splitting, this flag turns "%20" into a blank; in WinHttpCreateUrl the same flag works
  // the other way.
  ASSERT_TRUE(WinHttpCrackUrl(url, 0, ICU_ESCAPE, &parts));
  EXPECT_EQ(std::u16string(path), u"/a b");
}

TEST(WinHttpUrls, CreateComposesAndOmitsTheDefaultPort) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.nScheme = INTERNET_SCHEME_HTTPS;
  // The structure has pointers to writable text because splitting uses it too, so literals need
  // the cast. The length fields stay 0, and the parts are then read up to their terminators.
  parts.lpszHostName = const_cast<char16_t*>(u"srv");
  parts.nPort = 443;
  parts.lpszUrlPath = const_cast<char16_t*>(u"/a b");
  parts.lpszExtraInfo = const_cast<char16_t*>(u"?q");
  DWORD length = 0;
  // The first call only asks for the room needed, which sizes the string below.
  EXPECT_FALSE(WinHttpCreateUrl(&parts, ICU_ESCAPE, nullptr, &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::u16string url(length, u'\0');
  ASSERT_TRUE(WinHttpCreateUrl(&parts, ICU_ESCAPE, url.data(), &length));
  // After the success the length is 19, the characters of the URL without a terminator, so the
  // string is cut to that.
  url.resize(length);
  EXPECT_EQ(url, u"https://srv/a%20b?q");
  parts.nPort = 8443;
  // The value 9 is neither of the two schemes, and composing fails on it although the other parts
  // are still valid.
  parts.nScheme = 9;
  EXPECT_FALSE(WinHttpCreateUrl(&parts, 0, url.data(), &length));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
}

// One proxy decision. An empty expected text means that the host is reached directly.
struct ProxyCase {
  const char* name;
  const char16_t* list;
  const char16_t* bypass;
  const char16_t* host;
  bool secure;
  const char* expected;
};

class ProxyChoice : public testing::TestWithParam<ProxyCase> {};

// Uses the named proxy type for all rows, as the list is consulted for that type; the test after
// the table covers two others.
TEST_P(ProxyChoice, PicksTheEntryForTheScheme) {
  const ProxyCase& c = GetParam();
  kxnet::ProxySetting setting{WINHTTP_ACCESS_TYPE_NAMED_PROXY, c.list, c.bypass};
  EXPECT_EQ(kxnet::ChooseProxy(setting, c.host, c.secure), c.expected);
}

// An entry without a port gets 80, even for a secure target, because the port belongs to the proxy
// and not to the server. With "http=p1:1;https=p2:2" a secure request takes p2:2, and a list
// without an entry for the scheme gives no proxy. "<local>" bypasses "intranet" but not
// "srv.example", which has a dot. A scheme and a trailing slash in an entry are accepted, and the
// slash is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyChoice,
    testing::Values(ProxyCase{"Plain", u"proxy:3128", u"", u"srv", false, "http://proxy:3128"},
                    ProxyCase{"DefaultPort", u"proxy", u"", u"srv", true, "http://proxy:80"},
                    ProxyCase{"PerScheme", u"http=p1:1;https=p2:2", u"", u"srv", true, "http://p2:2"},
                    ProxyCase{"NoEntryForScheme", u"https=p2:2", u"", u"srv", false, ""},
                    ProxyCase{"BypassWildcard", u"proxy:1", u"*.corp;other", u"a.corp", false, ""},
                    ProxyCase{"BypassLocal", u"proxy:1", u"<local>", u"intranet", false, ""},
                    ProxyCase{"LocalKeepsDotted", u"proxy:1", u"<local>", u"srv.example", false, "http://proxy:1"},
                    ProxyCase{"SchemeInEntry", u"http://proxy:8/", u"", u"srv", false, "http://proxy:8"}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST(WinHttpProxy, OtherAccessTypesGoDirect) {
  // The list is filled in on purpose: the access type alone must be enough to have it ignored.
  for (DWORD type : {WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_ACCESS_TYPE_NO_PROXY})
    EXPECT_EQ(kxnet::ChooseProxy({type, u"proxy:1", u""}, u"srv", false), "");
}

TEST(WinHttpProxy, UserSettingsComeFromTheEnvironment) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  // Both variables are removed first, since either could be set where the test runs and the first
  // call is expected to find nothing.
  SetEnvironmentVariableW(u"http_proxy", nullptr);
  SetEnvironmentVariableW(u"https_proxy", nullptr);
  EXPECT_FALSE(WinHttpGetIEProxyConfigForCurrentUser(&config));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The scheme, the credentials and the slash are dropped from this value, leaving "p1:3128". The
  // two variables are joined into one list with an entry per scheme, the form that the proxy
  // choice reads.
  SetEnvironmentVariableW(u"http_proxy", u"http://user:pw@p1:3128/");
  SetEnvironmentVariableW(u"https_proxy", u"p2:443");
  // The commas of this variable become the semicolons of a bypass list.
  SetEnvironmentVariableW(u"no_proxy", u"localhost,.corp");
  ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
  EXPECT_FALSE(config.fAutoDetect);
  EXPECT_EQ(config.lpszAutoConfigUrl, nullptr);
  EXPECT_EQ(std::u16string(config.lpszProxy), u"http=p1:3128;https=p2:443");
  EXPECT_EQ(std::u16string(config.lpszProxyBypass), u"localhost;.corp");
  // The strings were allocated for the caller, who has to release them with GlobalFree.
  GlobalFree(config.lpszProxy);
  GlobalFree(config.lpszProxyBypass);
}

// Four header values hold five challenges, because the last one carries Digest and Basic together.
// A comma can part parameters, part challenges or belong to a quoted text, as in the realm "a, b",
// and the reader must tell these apart.
TEST(WinHttpChallenges, SchemesAndParametersAreRead) {
  auto challenges = kxnet::ParseChallenges(
      {"Negotiate", "NTLM TlRMTVNTUAACAAAA==", "Basic realm=\"a, b\"",
       "Digest realm=\"r\", nonce=\"n\\\"x\", qop=\"auth,auth-int\", Basic realm=x"});
  std::vector<DWORD> schemes;
  // Entries with a scheme of 0 are left out of the comparison; the others must come in the order
  // of the headers.
  for (const auto& challenge : challenges)
    if (challenge.scheme) schemes.push_back(challenge.scheme);
  EXPECT_EQ(schemes, (std::vector<DWORD>{WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM,
                                         WINHTTP_AUTH_SCHEME_BASIC, WINHTTP_AUTH_SCHEME_DIGEST,
                                         WINHTTP_AUTH_SCHEME_BASIC}));
  // These point into the vector of challenges, which therefore must not change while they are in
  // use.
  const kxnet::Challenge* digest = nullptr;
  const kxnet::Challenge* basic = nullptr;
  for (const auto& challenge : challenges) {
    if (challenge.scheme == WINHTTP_AUTH_SCHEME_DIGEST) digest = &challenge;
    // Keeps the first Basic challenge, the one with the quoted realm; the last one has the realm
    // x.
    if (challenge.scheme == WINHTTP_AUTH_SCHEME_BASIC && !basic) basic = &challenge;
  }
  ASSERT_TRUE(digest && basic);
  EXPECT_EQ(basic->params.at("realm"), "a, b");
  EXPECT_EQ(digest->params.at("nonce"), "n\"x");
  EXPECT_EQ(digest->params.at("qop"), "auth,auth-int");
}

// Published examples of the Digest scheme, computed independently of this code.
TEST(WinHttpChallenges, DigestAnswersMatchPublishedExamples) {
  auto md5 = kxnet::ParseChallenges({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                     "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                     "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
  // Stops the test here if the reading failed, since the next call uses the first element.
  ASSERT_EQ(md5.size(), 1u);
  // The method, path, user, password, request count and client nonce are all fixed, because the
  // response is a hash over them and would otherwise differ on each run.
  std::string answer = kxnet::DigestAuthorization(
      md5[0], {"GET", "/dir/index.html", u"Mufasa", u"Circle Of Life", 1, "0a4f113b"});
  // Looks for single parameters, so the test does not depend on the order in which they are
  // written. The count 1 appears as eight hexadecimal digits, and the opaque value is returned
  // unchanged.
  EXPECT_NE(answer.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("nc=00000001"), std::string::npos);
  EXPECT_NE(answer.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);

  // An empty text means that no answer can be given, here because auth-int is the only protection
  // offered and below because of the algorithm.
  auto only_integrity = kxnet::ParseChallenges({"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\""});
  EXPECT_EQ(kxnet::DigestAuthorization(only_integrity[0], {"GET", "/", u"u", u"p", 1, "c"}), "");
  auto unknown_algorithm = kxnet::ParseChallenges({"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"});
  EXPECT_EQ(kxnet::DigestAuthorization(unknown_algorithm[0], {"GET", "/", u"u", u"p", 1, "c"}), "");
}

// The colon is written even when the password is empty: the second pair is the bytes C3 A9 3A,
// which encode to "w6k6".
TEST(WinHttpChallenges, BasicValueIsBase64OfUtf8) {
  EXPECT_EQ(kxnet::BasicAuthorization(u"Aladdin", u"open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(kxnet::BasicAuthorization(u"\u00e9", u""), "Basic w6k6");
  // A pair longer than one Base64 line of 76 characters stays on one header line.
  EXPECT_EQ(kxnet::BasicAuthorization(u"user.with.a.long.name@example.org", std::u16string(40, u'p')),
            "Basic dXNlci53aXRoLmEubG9uZy5uYW1lQGV4YW1wbGUub3JnOnBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHA=");
}

TEST(WinHttpChallenges, Base64OfBytesIsPaddedAndUnbroken) {
  // One, two and three bytes give two, one and no padding signs. The last case states its length
  // because it ends in a zero byte, and it brings out the signs "+" and "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {std::string("\xFB\xFF\x00", 3), "+/8A"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(kxnet::Base64(bytes), text) << text;
  // 300 bytes are 100 groups of three, each giving four characters, so 400 without any line break.
  const std::string long_text = kxnet::Base64(std::string(300, 'x'));
  EXPECT_EQ(long_text.size(), 400u);
  EXPECT_EQ(long_text.find_first_of("\r\n"), std::string::npos);
}

TEST(WinHttpErrors, TransferResultsMapToTheLayersCodes) {
  struct Case {
    CURLcode code;
    DWORD error;
  };
  // Several libcurl results may share one code: a failed lookup is reported alike for a host and a
  // proxy, and a body cut short counts as a connection error.
  for (Case c : {Case{CURLE_OK, 0}, Case{CURLE_COULDNT_RESOLVE_HOST, ERROR_WINHTTP_NAME_NOT_RESOLVED},
                 Case{CURLE_COULDNT_RESOLVE_PROXY, ERROR_WINHTTP_NAME_NOT_RESOLVED},
                 Case{CURLE_COULDNT_CONNECT, ERROR_WINHTTP_CANNOT_CONNECT},
                 Case{CURLE_OPERATION_TIMEDOUT, ERROR_WINHTTP_TIMEOUT},
                 Case{CURLE_RECV_ERROR, ERROR_WINHTTP_CONNECTION_ERROR},
                 Case{CURLE_PARTIAL_FILE, ERROR_WINHTTP_CONNECTION_ERROR},
                 Case{CURLE_PEER_FAILED_VERIFICATION, ERROR_WINHTTP_SECURE_FAILURE},
                 Case{CURLE_SSL_CONNECT_ERROR, ERROR_WINHTTP_SECURE_CHANNEL_ERROR},
                 Case{CURLE_SEND_FAIL_REWIND, ERROR_WINHTTP_RESEND_REQUEST},
                 Case{CURLE_WEIRD_SERVER_REPLY, ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
                 Case{CURLE_ABORTED_BY_CALLBACK, ERROR_WINHTTP_OPERATION_CANCELLED}})
    EXPECT_EQ(kxnet::ErrorOfCurlResult(c.code), c.error) << c.code;
}

TEST(WinHttpErrors, EveryCodeOfTheLayerHasAMessage) {
  for (DWORD code : {ERROR_WINHTTP_TIMEOUT, ERROR_WINHTTP_NAME_NOT_RESOLVED, ERROR_WINHTTP_OPERATION_CANCELLED,
                     ERROR_WINHTTP_CANNOT_CONNECT, ERROR_WINHTTP_CONNECTION_ERROR, ERROR_WINHTTP_RESEND_REQUEST,
                     ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, ERROR_WINHTTP_SECURE_FAILURE,
                     ERROR_WINHTTP_INVALID_SERVER_RESPONSE, ERROR_WINHTTP_SECURE_CHANNEL_ERROR}) {
    std::u16string text = KxWinHttpErrorMessage(code);
    // Has to stop the test, because size() - 2 would wrap around for a shorter text. More than two
    // characters also means that there is something besides the line end.
    ASSERT_GT(text.size(), 2u) << code;
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
  }
  EXPECT_EQ(KxWinHttpErrorMessage(ERROR_WINHTTP_TIMEOUT), u"The operation timed out\r\n");
  // A code from outside the layer gives an empty text rather than a general message.
  EXPECT_TRUE(KxWinHttpErrorMessage(5).empty());
}

namespace {

// Copies the texts out of a libcurl list, so they can be compared as a vector. A null list gives
// an empty vector.
std::vector<std::string> Texts(curl_slist* list) {
  std::vector<std::string> texts;
  for (; list; list = list->next) texts.emplace_back(list->data);
  return texts;
}

}  // namespace

// Lines written in pieces, whole or empty, read back through the linked list in order, also when
// the text grew past the room reserved (the links follow the moved text); after Clear only the
// lines added since are listed.
TEST(WinHttpHeaderList, LinksEveryLineInOrder) {
  struct Case {
    const char* name;
    size_t reserved;
    std::vector<std::string> lines;
  };
  // At 308 characters this line is far longer than the 8 reserved in its case, so the text has to
  // grow while lines are already stored.
  const std::string long_line = "X-Long: " + std::string(300, 'v');
  for (const Case& c : std::vector<Case>{{"none", 0, {}},
                                         {"one", 64, {"Expect:"}},
                                         {"grows past its room", 8, {"Accept: */*", long_line, "Content-Type:", ""}},
                                         {"many", 0, std::vector<std::string>(40, "X-Same: 1")}}) {
    kxnet::HeaderList list;
    // Puts the list through a full use first, so that anything Clear left behind would show up in
    // the comparison below.
    list.Add("Stale: line");
    list.Link();
    list.Clear();
    list.Reserve(c.lines.size(), c.reserved);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Lines at odd places are added whole and the others in two halves, so both ways of writing
      // are mixed in one list. "Expect:" is written as "Exp" and "ect:", and an empty line has to
      // count as a line too.
      if (i % 2) {
        list.Add(c.lines[i]);
      } else {
        std::string& text = list.StartLine();
        text.append(c.lines[i], 0, c.lines[i].size() / 2);
        text.append(c.lines[i], c.lines[i].size() / 2);
        list.EndLine();
      }
    }
    // Links once after the last line. The nodes are read while the list object is still alive and
    // are not freed here.
    curl_slist* linked = list.Link();
    EXPECT_EQ(linked == nullptr, c.lines.empty()) << c.name;
    EXPECT_EQ(Texts(linked), c.lines) << c.name;
  }
}

// Handles opened in turn and closed out of order: every open one still reaches its own object
// (its type and its own time-out), every closed one is refused, also when closed again.
TEST(WinHttpHandles, EachValueFindsItsObjectUntilClosed) {
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  ASSERT_TRUE(session);
  std::vector<HINTERNET> handles;
  for (int i = 0; i < 60; ++i) {
    HINTERNET connection = WinHttpConnect(session.get(), u"localhost", static_cast<INTERNET_PORT>(1000 + i), 0);
    ASSERT_NE(connection, nullptr);
    // The connect time-out serves as a mark: 1000 + i differs for each connection, so reading it
    // back tells which object a handle reached.
    ASSERT_TRUE(WinHttpSetTimeouts(connection, 0, 1000 + i, 1, 1));
    handles.push_back(connection);
  }
  // Must agree with the list below. The loop checks that each number listed satisfies this rule,
  // but a number missing from the list would be expected to be refused while it is still open.
  const auto closed = [](int i) { return i % 3 == 1 || i % 7 == 0 || i == 59; };
  for (int i : {59, 1, 0, 28, 4, 7, 10, 13, 14, 16, 19, 21, 22, 25, 31, 34, 35, 37, 40, 42, 43, 46, 49, 52, 55, 56, 58}) {
    ASSERT_TRUE(closed(i)) << i;
    ASSERT_TRUE(WinHttpCloseHandle(handles[i])) << i;
  }
  for (int i = 0; i < 60; ++i) {
    DWORD value = 0, size = sizeof value;
    const BOOL found = WinHttpQueryOption(handles[i], WINHTTP_OPTION_CONNECT_TIMEOUT, &value, &size);
    if (closed(i)) {
      // A closed handle must fail as invalid, not return the time-out of some other object, and
      // closing it a second time must fail too.
      EXPECT_FALSE(found) << i;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << i;
      EXPECT_FALSE(WinHttpCloseHandle(handles[i])) << i;
      continue;
    }
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(value, static_cast<DWORD>(1000 + i)) << i;
    // A connection is not a request, whatever its place in the table.
    EXPECT_EQ(WinHttpSendRequest(handles[i], nullptr, 0, nullptr, 0, 0, 0), FALSE) << i;
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE) << i;
  }
  // The new handle is compared with all 60 earlier values, closed ones included, so a value kept
  // from before cannot reach the new object.
  OwnedHandle later(WinHttpConnect(session.get(), u"localhost", 80, 0));
  for (HINTERNET handle : handles) EXPECT_NE(later.get(), handle);
  // The connections left open are plain values without an owner, so they are closed by hand, which
  // also shows that they stayed valid to the end.
  for (int i = 0; i < 60; ++i)
    if (!closed(i)) { EXPECT_TRUE(WinHttpCloseHandle(handles[i])) << i; }
}
