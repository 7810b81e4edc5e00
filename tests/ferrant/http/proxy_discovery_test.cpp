/*
 * Checks how proxy settings turn into an answer, how that answer is described and how long it
 * stays valid. Each lookup gets its settings as a record built from a Config, so the results do
 * not depend on the machine's own configuration. GetProxy fills a TProxyInfo, and the tests
 * compare it with the log, which shows which sources were tried and whether the cache replied. A
 * getter remembers its last answer, so repeated lookups of one URL need ResetCache in between.
 */
#include <gtest/gtest.h>

#include "cookie_test_support.h"
#include "http/proxy_discovery.h"
#include "kx/lasterror.h"

namespace {

// Holds the text that Record only points to, so a Config must outlive its record and stay
// unchanged while the record is used. Record turns an empty string into a null pointer, which is
// how the settings say that a value is absent.
struct Config {
  bool autoDetect = false;
  std::u16string script;  // empty: none
  std::u16string proxy;   // empty: none
  std::u16string bypass;  // empty: none
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG Record() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG record = {};
    record.fAutoDetect = autoDetect ? TRUE : FALSE;
    record.lpszAutoConfigUrl = script.empty() ? nullptr : script.data();
    record.lpszProxy = proxy.empty() ? nullptr : proxy.data();
    record.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
    return record;
  }
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
  return count;
}

// An absent value is written as null without quotes and an empty one as "", so the two can be told
// apart in a log. An access type without a known name, such as 7, is shown as the bare number.
TEST(ProxyInfo, Description) {
  const struct {
    TProxyInfo info;
    std::u16string expected;
  } cases[] = {
      {TProxyInfo(1, std::nullopt, std::nullopt),
       u"AccessType = WINHTTP_ACCESS_TYPE_NO_PROXY (1), Proxy = null, ProxyBypass = null"},
      {TProxyInfo(3, u"proxy:8080", u"<local>;*.corp"),
       u"AccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY (3), Proxy = \"proxy:8080\", ProxyBypass = \"<local>;*.corp\""},
      {TProxyInfo(0, u"", std::nullopt), u"AccessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY (0), Proxy = \"\", ProxyBypass = null"},
      {TProxyInfo(7, std::nullopt, u"x"), u"AccessType = 7, Proxy = null, ProxyBypass = \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.info.Description(), c.expected);
}

// The record borrows its text from info, which must stay alive while the record is in use. An
// absent bypass list becomes a null pointer, not an empty string.
TEST(ProxyInfo, RecordPointsIntoTheAnswer) {
  TProxyInfo info(3, u"proxy:8080", std::nullopt);
  const WINHTTP_PROXY_INFO record = info.Record();
  EXPECT_EQ(record.dwAccessType, 3u);
  ASSERT_NE(record.lpszProxy, nullptr);
  EXPECT_EQ(std::u16string(record.lpszProxy), u"proxy:8080");
  EXPECT_EQ(record.lpszProxyBypass, nullptr);
}

// Each test has its own getter, so the cache shared by the process neither affects these lookups
// nor is changed by them.
class ProxyGetterTest : public testing::Test {
 protected:
  TransportLogForTest log_;
  TProxyGetter getter_;
};

TEST_F(ProxyGetterTest, SourcesAreTriedInOrderAndUnavailableOnesFailClearly) {
  // The order is detection, script, static list, then no proxy. A source that fails is logged with
  // its error and the next one is tried, so the third row passes through two failures before it
  // uses proxy:3128.
  const struct {
    const char* name;
    Config config;
    DWORD accessType;
    std::optional<std::u16string> proxy;
    std::optional<std::u16string> bypass;
    std::vector<std::string> logged;
  } cases[] = {
      {"nothing set", {}, 1, std::nullopt, std::nullopt, {"Do not use proxy."}},
      {"static list", {false, u"", u"proxy:3128", u"<local>"}, 3, u"proxy:3128", u"<local>", {"Use static proxy."}},
      {"detection and script fail, static list used",
       {true, u"http://wpad/proxy.pac", u"proxy:3128", u""},
       3,
       u"proxy:3128",
       std::nullopt,
       {"Try to detect proxy.", "Failed to retrieve proxy: Error = 12180", "Try to use auto proxy config script url.",
        "Failed to retrieve proxy: Error = 12167", "Use static proxy."}},
      {"detection alone gives no proxy",
       {true, u"", u"", u""},
       1,
       std::nullopt,
       std::nullopt,
       {"Try to detect proxy.", "Failed to retrieve proxy: Error = 12180", "Do not use proxy."}},
  };
  // Each row is copied because Record needs a Config that can be modified: it hands out writable
  // pointers into the strings.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    getter_.ResetCache();
    // The log grows over the rows, so its length before the call marks where this row's lines
    // begin.
    const size_t before = TransportLogText().size();
    TProxyInfo info;
    // Plants an old error, so the 0 expected afterwards proves that GetProxy resets it, even when
    // a source failed on the way.
    SetLastError(5);
    const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = c.config.Record();
    EXPECT_TRUE(getter_.GetProxy(nullptr, u"https://alm.example.com/qcbin", info, config));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(info.AccessType(), c.accessType);
    EXPECT_EQ(info.Proxy(), c.proxy);
    EXPECT_EQ(info.ProxyBypass(), c.bypass);
    const std::string lines = TransportLogText().substr(before);
    // Each search starts at the previous hit, so the messages must appear in the listed order and
    // not merely somewhere in the text.
    size_t at = 0;
    for (const std::string& expected : c.logged) {
      const size_t found = lines.find(expected, at);
      EXPECT_NE(found, std::string::npos) << expected;
      if (found != std::string::npos) at = found;
    }
    // The answer is cached in every row, including those whose answer is to use no proxy.
    EXPECT_NE(lines.find("Proxy is cached: "), std::string::npos);
  }
}

// The settings change between calls, so the proxy returned shows where the answer came from:
// first:1 is looked up, first:1 again comes from the cache, second:2 follows the changed URL, and
// first:1 returns after the reset.
TEST_F(ProxyGetterTest, TheLastAnswerIsCachedPerExactUrl) {
  Config first{false, u"", u"first:1", u""};
  Config second{false, u"", u"second:2", u""};
  TProxyInfo info;
  getter_.GetProxy(nullptr, u"https://Server/qcbin", info, first.Record());
  EXPECT_EQ(info.Proxy(), std::u16string(u"first:1"));
  EXPECT_EQ(getter_.Description(),
            u"URL = https://Server/qcbin, (AccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY (3), Proxy = \"first:1\", "
            u"ProxyBypass = null)");

  getter_.GetProxy(nullptr, u"https://Server/qcbin", info, second.Record());
  EXPECT_EQ(info.Proxy(), std::u16string(u"first:1")) << "same URL: the cached answer";
  EXPECT_EQ(Occurrences(TransportLogText(), "Cached proxy is used: "), 1u);

  getter_.GetProxy(nullptr, u"https://server/qcbin", info, second.Record());
  EXPECT_EQ(info.Proxy(), std::u16string(u"second:2")) << "a URL differing in case is looked up anew";

  getter_.ResetCache();
  EXPECT_EQ(getter_.Description(), u"Proxy cache is not set");
  getter_.GetProxy(nullptr, u"https://server/qcbin", info, first.Record());
  EXPECT_EQ(info.Proxy(), std::u16string(u"first:1"));
  // Three of the four calls were real lookups: the first one, the one with the changed URL and the
  // one after the reset.
  EXPECT_EQ(Occurrences(TransportLogText(), "Try to retrieve and cache proxy."), 3u);
}

// The second lookup replaces the cached entry and the reset then drops the cache, yet the record
// taken from the first answer is still readable. The answer must therefore own its text and not
// point into the getter.
TEST_F(ProxyGetterTest, AnAnswerOutlivesTheCacheEntryItCameFrom) {
  Config config{false, u"", u"kept:8080", u"bypass"};
  TProxyInfo kept;
  getter_.GetProxy(nullptr, u"https://one/", kept, config.Record());
  WINHTTP_PROXY_INFO record = kept.Record();
  TProxyInfo other;
  Config none;
  getter_.GetProxy(nullptr, u"https://two/", other, none.Record());
  getter_.ResetCache();
  ASSERT_NE(record.lpszProxy, nullptr);
  EXPECT_EQ(std::u16string(record.lpszProxy), u"kept:8080");
  EXPECT_EQ(std::u16string(record.lpszProxyBypass), u"bypass");
  EXPECT_EQ(other.AccessType(), 1u);
}

// Comparing addresses proves that both calls refer to one object. The proxy tests of the engine
// rely on this when they reset the cache through the same function.
TEST(ProxyGetterProcess, OneGetterServesTheProcess) { EXPECT_EQ(&GetProcessProxyGetter(), &GetProcessProxyGetter()); }

}  // namespace
