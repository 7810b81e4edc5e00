/*
 * Checks the plain settings objects for the proxy and the server login, the bundle that copies
 * them, and the header list functions; no server or thread is involved. Proxy and login share a
 * locking rule: a flag marks values that come from a caller, and these then hold against later
 * values without the flag. A caller lifts the lock by passing an empty host or user.
 */
#include <gtest/gtest.h>

#include "http/header_list.h"
#include "transport/quillon_object_properties.h"

namespace {

TEST(ProxyProperties, SettingsDoNotLockAndACallerWins) {
  TProxyProperties proxy;
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::IE);
  EXPECT_EQ(proxy.Port, u"-1");
  proxy.SetProxyInfo(u"localhost", u"7777", false);
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::FN);
  EXPECT_FALSE(proxy.Locked);
  EXPECT_EQ(proxy.ProxyText(), u"localhost:7777");

  proxy.SetProxyInfo(u"gate", u"8080", true);
  EXPECT_EQ(proxy.Host, u"gate");
  EXPECT_TRUE(proxy.Locked);
  // Settings read later do not override the caller's proxy.
  proxy.SetProxyInfo(u"localhost", u"7777", false);
  // Refused calls report nothing; the only sign is that Host and Kind stay as they were.
  proxy.UseIEProxy();
  proxy.BypassProxy();
  EXPECT_EQ(proxy.Host, u"gate");
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::FN);

  // A caller clearing the proxy unlocks it and falls back to the platform's settings.
  proxy.SetProxyInfo(u"", u"", true);
  EXPECT_FALSE(proxy.Locked);
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::IE);
  EXPECT_EQ(proxy.ProxyText(), u"");
  proxy.BypassProxy();
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::ByPass);
}

// An empty port and "-1" both mean that no port is set, so the text is the host alone.
TEST(ProxyProperties, ProxyTextNeedsFnKindAndNamesThePortWhenSet) {
  TProxyProperties proxy;
  proxy.SetProxyInfo(u"gate", u"", false);
  EXPECT_EQ(proxy.ProxyText(), u"gate");
  proxy.SetProxyInfo(u"gate", u"-1", false);
  EXPECT_EQ(proxy.ProxyText(), u"gate");
  // The switch to IE is enough to make the text empty, since it is given only for the FN kind.
  proxy.UseIEProxy();
  EXPECT_EQ(proxy.ProxyText(), u"");
}

TEST(Credentials, ExternalCredentialsLockAndDomainsQualifyUsers) {
  TWebServProperties server;
  server.SetLoginInfo(u"corp", u"alice", true, u"pw1");
  EXPECT_EQ(server.UserName, u"corp\\alice");
  EXPECT_EQ(server.Password, u"pw1");
  EXPECT_TRUE(server.Locked);
  server.SetLoginInfo(u"bob", u"pw2", false);
  EXPECT_EQ(server.UserName, u"corp\\alice");
  // The lock holds back only calls without the flag; another external call still replaces the
  // user.
  server.SetLoginInfo(u"other\\carol", u"pw3", true);
  EXPECT_EQ(server.UserName, u"other\\carol");
  server.SetLoginInfo(u"", u"", true);  // an empty external user unlocks
  EXPECT_FALSE(server.Locked);

  TProxyProperties proxy;
  // A user that already names a domain keeps it: the result is other\dave, not corp\other\dave.
  proxy.SetProxyLoginInfo(u"corp", u"other\\dave", false, u"pw");
  EXPECT_EQ(proxy.UserName, u"other\\dave");
  EXPECT_FALSE(proxy.CredentialsLocked);
  proxy.SetProxyLoginInfo(u"", u"erin", true, u"pw");
  EXPECT_TRUE(proxy.CredentialsLocked);
  proxy.UseIEProxy();  // ignored while the caller's proxy credentials are in force
  // Still switches the kind from IE to FN under the credential lock, while the BypassProxy after
  // it is ignored.
  proxy.SetProxyInfo(u"gate", u"1", false);
  proxy.BypassProxy();
  EXPECT_EQ(proxy.Kind, TKeyGetProxy::FN);
}

TEST(ObjectProperties, CopyIsDeep) {
  QuillonObjectProperties a;
  a.Proxy.SetProxyInfo(u"gate", u"3128", true);
  a.WebServ.SetLoginInfo(u"u", u"p", true);
  a.TimeOuts = {u"CONNECTION_TIMEOUT=120", u"EXCEL_REPORT_CONNECTION_TIMEOUT=240"};
  a.SecurePort = 8443;
  a.UseSecurePort = true;
  a.Interactive = true;
  QuillonObjectProperties b;
  a.CopyTo(b);
  // The source is changed after the copy, so shared data would show up in b.
  a.Proxy.Host = u"changed";
  a.TimeOuts.clear();
  EXPECT_EQ(b.Proxy.Host, u"gate");
  EXPECT_TRUE(b.Proxy.Locked);
  EXPECT_EQ(b.WebServ.UserName, u"u");
  EXPECT_EQ(b.TimeOuts.size(), 2u);
  EXPECT_EQ(b.SecurePort, 8443);
  EXPECT_TRUE(b.UseSecurePort);
  EXPECT_TRUE(b.Interactive);
  EXPECT_EQ(QuillonObjectProperties().SecurePort, 443);
}

// Names are compared whole and without regard to case: Cookie2 does not answer for Cookie, but
// CONTENT-TYPE finds Content-Type. SetHeader replaces a line where it stands, in the new spelling,
// and appends one when the name is absent.
TEST(HeaderList, SetRemoveAndReadByExactName) {
  THeaderList list = {u"Cookie2: $Version=1", u"content-type: text/plain"};
  EXPECT_EQ(HeaderValue(list, u"Cookie"), u"");
  SetHeader(list, u"Cookie", u"a=b");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], u"Cookie: a=b");
  SetHeader(list, u"Content-Type", u"text/xml");
  EXPECT_EQ(list[1], u"Content-Type: text/xml");
  EXPECT_EQ(HeaderValue(list, u"CONTENT-TYPE"), u"text/xml");
  // Blanks before the colon and around the value do not count.
  list.push_back(u"X-Blank :   padded   ");
  EXPECT_EQ(HeaderValue(list, u"x-blank"), u"padded");
  RemoveHeader(list, u"cookie");
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], u"Cookie2: $Version=1");
  RemoveHeader(list, u"absent");
  EXPECT_EQ(list.size(), 3u);
}

}  // namespace
