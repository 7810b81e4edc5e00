// Authentication: a challenge is the response the caller sees; credentials arm the next send of
// the same request, one send per challenge.
#include <gtest/gtest.h>

#include "net_test_support.h"

using namespace nettest;
using kxtest::HttpResponse;
using kxtest::TestServer;

namespace {

// Runs one send and waits for the response head; returns 0 or the last error. A 401 or 407 also
// returns 0, since the exchange itself worked, so callers check the status separately. The receive
// is skipped when the send fails, which keeps that send's error code.
DWORD SendAndReceive(HINTERNET request) {
  if (!WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) || !WinHttpReceiveResponse(request, nullptr))
    return GetLastError();
  return 0;
}

}  // namespace

TEST(WinHttpAuth, BasicChallengeAnsweredOnTheNextSend) {
  TestServer server;
  server.RequireBasicAuth("ann", "s3cret");
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "inside"); });
  Client client(server, u"GET", u"/private");
  ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
  ASSERT_EQ(StatusOf(client.request.get()), 401u);
  // The server target has the value 0, so target starts at 99 to show that the query really wrote
  // it.
  DWORD supported = 0, first = 0, target = 99;
  ASSERT_TRUE(WinHttpQueryAuthSchemes(client.request.get(), &supported, &first, &target));
  EXPECT_EQ(supported, WINHTTP_AUTH_SCHEME_BASIC);
  EXPECT_EQ(first, WINHTTP_AUTH_SCHEME_BASIC);
  EXPECT_EQ(target, WINHTTP_AUTH_TARGET_SERVER);

  // Setting credentials sends nothing by itself; the request count of 2 at the end includes only
  // the two explicit sends.
  ASSERT_TRUE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                    u"ann", u"s3cret", nullptr));
  // The same request handle is sent again although the body of the 401 was never read.
  ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
  EXPECT_EQ(StatusOf(client.request.get()), 200u);
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(client.request.get(), body, error));
  EXPECT_EQ(body, "inside");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);  // exactly one re-send, no hidden retries
  EXPECT_FALSE(requests[0].Header("Authorization").has_value());
  EXPECT_EQ(requests[1].Header("Authorization").value_or(""), "Basic YW5uOnMzY3JldA==");
}

// A body given whole with the send goes out again, whole, with the credentials.
TEST(WinHttpAuth, PostBodyIsSentAgainWithTheCredentials) {
  TestServer server;
  server.RequireBasicAuth("ann", "s3cret");
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "taken"); });
  Client client(server, u"POST", u"/private");
  const std::string body = "field=value&other=1";
  // The first send carries the whole body even though it only earns a 401, as the loop over the
  // recorded requests confirms.
  Answer first = Exchange(client.request.get(), body);
  ASSERT_EQ(first.error, 0u);
  ASSERT_EQ(first.status, 401u);
  ASSERT_TRUE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                    u"ann", u"s3cret", nullptr));
  // The caller passes the body again with the second send. Both recorded requests must then match
  // in method, body and Content-Length, and the second must add the Authorization header.
  Answer second = Exchange(client.request.get(), body);
  EXPECT_EQ(second.error, 0u);
  EXPECT_EQ(second.status, 200u);
  EXPECT_EQ(second.body, "taken");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.Header("Content-Length").value_or(""), std::to_string(body.size()));
  }
  EXPECT_TRUE(requests[1].Header("Authorization").has_value());
}

TEST(WinHttpAuth, WrongCredentialsGiveOneChallengePerSend) {
  TestServer server;
  server.RequireBasicAuth("ann", "right");
  Client client(server, u"GET", u"/private");
  // Basic needs nothing from the server, so its credentials are accepted before any challenge.
  // Digest is refused at this point, see DigestNeedsAChallengeFirst.
  ASSERT_TRUE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                    u"ann", u"wrong", nullptr));
  // The count must grow by exactly one per turn. A retry hidden inside a send would make it 2
  // after the first turn, and wrong credentials must not turn the 401 into an error of the call.
  for (int send = 1; send <= 4; ++send) {
    ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
    EXPECT_EQ(StatusOf(client.request.get()), 401u);
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(send));
  }
}

// Same course as the Basic test: an unarmed send, a 401, credentials, then a second send. The
// query string in the path and the space in the password make sure both take part in the digest
// unharmed.
TEST(WinHttpAuth, DigestChallengeAnswered) {
  TestServer server;
  server.RequireDigestAuth("bob", "pa ss");
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "digest ok"); });
  Client client(server, u"POST", u"/d?q=1");
  ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
  ASSERT_EQ(StatusOf(client.request.get()), 401u);
  DWORD supported = 0, first = 0, target = 0;
  ASSERT_TRUE(WinHttpQueryAuthSchemes(client.request.get(), &supported, &first, &target));
  // The scheme to pass on to WinHttpSetCredentials is the one reported as first.
  EXPECT_EQ(first, WINHTTP_AUTH_SCHEME_DIGEST);
  ASSERT_TRUE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_DIGEST,
                                    u"bob", u"pa ss", nullptr));
  ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
  EXPECT_EQ(StatusOf(client.request.get()), 200u);
  // One challenge and one answer; the digest handshake must not add a request of its own.
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(WinHttpAuth, DigestNeedsAChallengeFirst) {
  TestServer server;
  Client client(server);
  // A digest is computed over a nonce that comes with the server's challenge. No request has been
  // sent on this handle, so there is nothing to compute with and the call fails at once.
  EXPECT_FALSE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_DIGEST,
                                     u"bob", u"x", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WinHttpAuth, ProxyChallengeAnsweredThroughTheProxy) {
  TestServer proxy;  // a plain HTTP proxy sees the absolute URL
  proxy.RequireBasicAuth("pu", "pp", /*proxy=*/true);
  proxy.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "via proxy"); });
  // The test server plays the proxy. The handles are opened one by one here because the proxy is
  // named when the session is opened.
  std::u16string proxy_name = u"127.0.0.1:" + U16(std::to_string(proxy.Port()));
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_name.c_str(), nullptr, 0));
  ASSERT_TRUE(session);
  // Names under .invalid never resolve, so a 200 can only come through the proxy, which gets the
  // host name unresolved.
  OwnedHandle connection(WinHttpConnect(session.get(), u"origin.invalid", 8080, 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/p", nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(SendAndReceive(request.get()), 0u);
  // A proxy challenges with 407 where a server uses 401, and the query must report the proxy as
  // target. The credentials then have to be set for that same target.
  ASSERT_EQ(StatusOf(request.get()), 407u);
  DWORD supported = 0, first = 0, target = 0;
  ASSERT_TRUE(WinHttpQueryAuthSchemes(request.get(), &supported, &first, &target));
  EXPECT_EQ(target, WINHTTP_AUTH_TARGET_PROXY);
  ASSERT_TRUE(WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, u"pu", u"pp",
                                    nullptr));
  ASSERT_EQ(SendAndReceive(request.get()), 0u);
  EXPECT_EQ(StatusOf(request.get()), 200u);
  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The absolute URL keeps the port because 8080 is not the default for http.
  EXPECT_EQ(requests[1].target, "http://origin.invalid:8080/p");
}

// After an ordinary 200 there are no schemes to report, so the query fails instead of returning
// zeros as a success.
TEST(WinHttpAuth, SchemesQueryNeedsAChallenge) {
  TestServer server;
  server.Enqueue("/", HttpResponse::Text(200, "open"));
  Client client(server);
  ASSERT_EQ(SendAndReceive(client.request.get()), 0u);
  DWORD supported = 0, first = 0, target = 0;
  EXPECT_FALSE(WinHttpQueryAuthSchemes(client.request.get(), &supported, &first, &target));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_OPERATION);
}

TEST(WinHttpAuth, UnavailableSchemesAreRefused) {
  TestServer server;
  Client client(server);
  // Three refusals, each with its own cause: a scheme this layer doesn't offer gives
  // ERROR_NOT_SUPPORTED, while a target that is neither server nor proxy, and a missing user name
  // for Basic, give ERROR_INVALID_PARAMETER. The error is read right after each call, before
  // another call can replace it.
  EXPECT_FALSE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_PASSPORT,
                                     u"a", u"b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(WinHttpSetCredentials(client.request.get(), 7, WINHTTP_AUTH_SCHEME_BASIC, u"a", u"b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WinHttpSetCredentials(client.request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                     nullptr, u"b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
