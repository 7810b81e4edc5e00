// The three proxy kinds of the engine: a named proxy, the user's browser settings (taken per
// request from the process's proxy discovery) and none.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "http/proxy_discovery.h"
#include "kx/environment.h"

namespace {

using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::TestServer;

// The getter's cache and the environment variable belong to the process, so a value left by one
// test would steer the next. The cache is dropped before and after each test.
class EngineProxy : public testing::Test {
 protected:
  void SetUp() override { GetProcessProxyGetter().ResetCache(); }
  void TearDown() override {
    SetEnvironmentVariableW(u"http_proxy", nullptr);
    GetProcessProxyGetter().ResetCache();
  }
};

TEST_F(EngineProxy, EachKindReachesTheServerItShould) {
  TestServer proxy;
  proxy.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "via proxy"); });
  TestServer origin;
  origin.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "direct"); });
  const std::u16string proxyAddress = Utf16("127.0.0.1:" + std::to_string(proxy.Port()));
  // The last row sets http_proxy and still expects a direct answer, which proves that ByPass
  // ignores the browser settings instead of merely finding none.
  const struct {
    const char* name;
    TKeyGetProxy kind;
    bool browserProxy;  // http_proxy names the proxy
    const char* answer;
    const char16_t* proxyAfterwards;  // null: the proxy's address
  } cases[] = {
      {"named proxy", TKeyGetProxy::FN, false, "via proxy", nullptr},
      {"browser settings with a proxy", TKeyGetProxy::IE, true, "via proxy", nullptr},
      {"browser settings without one", TKeyGetProxy::IE, false, "direct", u""},
      {"no proxy", TKeyGetProxy::ByPass, true, "direct", u""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The rows request the same URL, and the getter caches its last answer per URL. Without this
    // reset, the row without a browser proxy could be given the proxy found by the row before it.
    GetProcessProxyGetter().ResetCache();
    SetEnvironmentVariableW(u"http_proxy", each.browserProxy ? proxyAddress.c_str() : nullptr);
    proxy.ClearRequests();
    origin.ClearRequests();
    TAdvWinHttp http;
    http.SetRaiseExceptions(false);
    http.SetKeyGetProxy(each.kind);
    if (each.kind == TKeyGetProxy::FN) http.SetProxy(proxyAddress);
    http.SetURL(Utf16(origin.BaseUrl() + "/p"));
    ASSERT_TRUE(http.StartAndCheck(20000)) << http.LastError();
    EXPECT_EQ(http.Text(), each.answer);
    // After the request, Proxy() tells what was used, even when the address was discovered and
    // never set by the caller. It is empty after a direct request.
    EXPECT_EQ(http.Proxy(), each.proxyAfterwards ? std::u16string(each.proxyAfterwards) : proxyAddress);
    const bool viaProxy = std::string(each.answer) == "via proxy";
    EXPECT_EQ(proxy.RequestCount(), viaProxy ? 1u : 0u);
    EXPECT_EQ(origin.RequestCount(), viaProxy ? 0u : 1u);
    // A proxy receives the full URL as the request target, not just the path "/p".
    if (viaProxy) { EXPECT_EQ(proxy.Requests()[0].target, origin.BaseUrl() + "/p"); }
  }
}

}  // namespace
