/*
 * Checks how client settings are read from the WEB section of the registry, given defaults and
 * limits, copied into QuillonObjectProperties and written back. The tests store texts first, then
 * load, then look at the properties, the registry or both. Loading itself writes to the registry,
 * so the table tests that use it delete Software\Brindle before each row; otherwise one row would
 * read what the row before it left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/adv_http.h"
#include "kx/environment.h"
#include "kx/hresult.h"
#include "kx/registry.h"
#include "support/registry_settings.h"
#include "support/settings_password.h"
#include "transport/quillon_object_properties.h"
#include "transport/session_settings.h"

namespace {

// The fallback text lets a test tell a value that was never written from one stored as empty.
std::u16string Stored(const char16_t* name) { return ReadKxRegistryString(u"WEB", name, u"<absent>"); }
// A failed assertion here returns from Store only; the calling test is marked as failed but goes
// on.
void Store(const char16_t* name, std::u16string_view value) { ASSERT_TRUE(WriteKxRegistryString(u"WEB", name, value)); }

// basicAuth is passed by reference because loading updates it, and the authorisation test reads
// the resulting mode afterwards.
QuillonObjectProperties Load(TBasicAuthSetting& basicAuth, std::u16string_view url = u"http://srv/q/servlet/kxservlet") {
  QuillonObjectProperties properties;
  LoadClientSettings(properties, basicAuth, url);
  return properties;
}

QuillonObjectProperties Load() {
  TBasicAuthSetting basicAuth;
  return Load(basicAuth);
}

TEST(SessionSettings, SettingNumbers) {
  // Blanks around the number and a leading sign are accepted; inner blanks, trailing letters and
  // hexadecimal give the fallback 99. So does a value outside the int range: 2147483647 is kept,
  // 2147483648 is not wrapped or clamped. The smallest int is written as -2147483647 - 1 because
  // 2147483648 does not fit an int literal.
  struct Case {
    std::u16string text;
    int expected;
  } cases[] = {
      {u"10", 10},         {u" 300 ", 300},   {u"+5", 5},        {u"-7", -7},     {u"abc", 99},
      {u"", 99},           {u"12a", 99},      {u"4 0", 99},      {u"-", 99},      {u"2147483647", 2147483647},
      {u"2147483648", 99}, {u"-2147483648", -2147483647 - 1}, {u"99999999999999999999", 99}, {u"0x20", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(SettingNumber(c.text, 99), c.expected);
  }
}

TEST(SessionSettings, TimeOutsAreClampedAndWrittenBack) {
  // Numbers below 40 are raised to 40, so "10" and "-300" both give 40. Text that is not a number
  // takes the default instead, 120 or 240, and not the minimum.
  struct Case {
    const char* name;
    const char16_t* connection;  // null: absent
    const char16_t* excel;
    std::u16string connectionLine, excelLine;
  } cases[] = {
      {"absent gives defaults", nullptr, nullptr, u"CONNECTION_TIMEOUT=120", u"EXCEL_REPORT_CONNECTION_TIMEOUT=240"},
      {"below the minimum", u"10", u"39", u"CONNECTION_TIMEOUT=40", u"EXCEL_REPORT_CONNECTION_TIMEOUT=40"},
      {"not a number", u"abc", u"x1", u"CONNECTION_TIMEOUT=120", u"EXCEL_REPORT_CONNECTION_TIMEOUT=240"},
      {"at the minimum", u"40", u"41", u"CONNECTION_TIMEOUT=40", u"EXCEL_REPORT_CONNECTION_TIMEOUT=41"},
      {"negative", u"-300", u"600", u"CONNECTION_TIMEOUT=40", u"EXCEL_REPORT_CONNECTION_TIMEOUT=600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brindle");
    if (c.connection) Store(u"CONNECTION_TIMEOUT", c.connection);
    if (c.excel) Store(u"EXCEL_REPORT_CONNECTION_TIMEOUT", c.excel);
    // The order of the lines matters to the checks below: the connection time-out comes first, the
    // Excel report one second.
    const std::vector<std::u16string> lines = LoadTimeouts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.connectionLine);
    EXPECT_EQ(lines[1], c.excelLine);
    // Rebuilds the same line from the registry, which shows that the corrected value was stored
    // and not just returned.
    EXPECT_EQ(u"CONNECTION_TIMEOUT=" + Stored(u"CONNECTION_TIMEOUT"), c.connectionLine);
    EXPECT_EQ(u"EXCEL_REPORT_CONNECTION_TIMEOUT=" + Stored(u"EXCEL_REPORT_CONNECTION_TIMEOUT"), c.excelLine);
  }
}

TEST(SessionSettings, ProxyKinds) {
  // The named proxy is preferred to the browser's, and an absent UseIEProxy counts as yes. With
  // all three switches at N the environment decides: "fallback.example:3128" is split into host
  // and port and the kind becomes FN, while without a variable it falls back to IE. An empty host
  // with port "-1" stands for no explicit proxy.
  struct Case {
    const char* name;
    const char16_t *useIE, *useFN, *byPath;  // null: absent
    const char16_t* browserProxy;            // http_proxy of the environment, null: none
    TKeyGetProxy kind;
    std::u16string host, port;
  } cases[] = {
      {"defaults: the browser's", nullptr, nullptr, nullptr, nullptr, TKeyGetProxy::IE, u"", u"-1"},
      {"named proxy with defaults", nullptr, u"y", nullptr, nullptr, TKeyGetProxy::FN, u"localhost", u"7777"},
      {"named wins over IE", u"Y", u"Y", u"Y", nullptr, TKeyGetProxy::FN, u"localhost", u"7777"},
      {"bypass", u"N", u"N", u"y", nullptr, TKeyGetProxy::ByPass, u"", u"-1"},
      {"browser fall-back", u"N", u"N", u"N", u"fallback.example:3128", TKeyGetProxy::FN, u"fallback.example", u"3128"},
      {"no browser proxy", u"N", u"N", u"N", nullptr, TKeyGetProxy::IE, u"", u"-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brindle");
    if (c.useIE) Store(u"UseIEProxy", c.useIE);
    if (c.useFN) Store(u"UseFNProxy", c.useFN);
    if (c.byPath) Store(u"ByPathProxy", c.byPath);
    // A null value removes the variable. Both variables are set in each row so that the proxy
    // settings of the machine running the test cannot leak into the result.
    SetEnvironmentVariableW(u"http_proxy", c.browserProxy);
    SetEnvironmentVariableW(u"https_proxy", nullptr);
    const QuillonObjectProperties properties = Load();
    EXPECT_EQ(properties.Proxy.Kind, c.kind);
    EXPECT_EQ(properties.Proxy.Host, c.host);
    EXPECT_EQ(properties.Proxy.Port, c.port);
  }
  // Environment changes last for the whole process, so the variable is removed for the tests that
  // follow.
  SetEnvironmentVariableW(u"http_proxy", nullptr);
}

TEST(SessionSettings, SwitchesAndUserAgent) {
  Store(u"AcceptCompressedResponse", u"n");
  Store(u"OpenIISDialog", u"y");
  Store(u"OpenProxyDialog", u"no");
  QuillonObjectProperties properties;
  // Starts from values that differ from the expected ones, so the checks for false and 443 prove
  // that loading resets them.
  properties.UseSecurePort = true;
  properties.SecurePort = 8443;
  TBasicAuthSetting basicAuth;
  LoadClientSettings(properties, basicAuth, u"http://srv");
  EXPECT_FALSE(properties.AcceptCompressedResponse);
  EXPECT_TRUE(properties.WebServ.OpenIISDialog);
  EXPECT_FALSE(properties.Proxy.OpenProxyDialog);
  EXPECT_FALSE(properties.UseSecurePort);
  EXPECT_EQ(properties.SecurePort, 443);
  EXPECT_EQ(properties.UserAgent, kDefaultUserAgent);
  // The dialog flags are written back as read.
  EXPECT_EQ(Stored(u"OpenProxyDialog"), u"no");
  EXPECT_EQ(Stored(u"LastConnection"), u"http://srv");

  // With the settings gone, compression must come out as on, which shows that its default is yes.
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brindle");
  EXPECT_TRUE(Load().AcceptCompressedResponse);
  // The "1" is not used as the agent text itself. It makes loading take the browser's agent, and
  // the default remains as long as none is stored.
  Store(u"USER_AGENT", u"1");
  EXPECT_EQ(Load().UserAgent, kDefaultUserAgent);  // no browser agent stored
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string agent = u"Browser/9.0";
  // The size is in bytes and includes the terminating null: 11 characters plus one, times 2, gives
  // 24.
  RegSetValueExW(key, u"User Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(agent.c_str()),
                 static_cast<DWORD>((agent.size() + 1) * 2));
  RegCloseKey(key);
  EXPECT_EQ(Load().UserAgent, agent);
}

TEST(SessionSettings, BasicAuthorisationModes) {
  // The force setting has an effect only with a mode that adds the header, so "Y" without a mode
  // or with an unknown text gives false. The second member of the given setting separates a
  // caller's zero mode from no choice at all: with {kBasicAuthDoNotAdd, true} the stored "always"
  // is ignored, with {} it is read.
  struct Case {
    const char* name;
    const char16_t* add;    // null: absent
    const char16_t* force;  // null: absent
    TBasicAuthSetting given;
    uint8_t mode;
    bool addHeader, forceHeader;
  } cases[] = {
      {"default", nullptr, nullptr, {}, kBasicAuthDoNotAdd, false, false},
      {"once", u"once", nullptr, {}, kBasicAuthOnce, true, false},
      {"ALWAYS is lower-cased", u"ALWAYS", nullptr, {}, kBasicAuthAlways, true, false},
      {"always forced", u"always", u"y", {}, kBasicAuthAlways, true, true},
      {"force without a mode", nullptr, u"Y", {}, kBasicAuthDoNotAdd, false, false},
      {"unknown text", u"sometimes", u"Y", {}, kBasicAuthDoNotAdd, false, false},
      {"caller's mode wins", u"donotadd", u"N", {kBasicAuthOnce, true}, kBasicAuthOnce, true, true},
      {"caller's zero mode", u"always", u"Y", {kBasicAuthDoNotAdd, true}, kBasicAuthDoNotAdd, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brindle");
    if (c.add) Store(u"AddBasicAuthHeader", c.add);
    if (c.force) Store(u"ForceAddBasicAuthHeader", c.force);
    // Works on a copy, since the row is const and loading changes the setting.
    TBasicAuthSetting basicAuth = c.given;
    const QuillonObjectProperties properties = Load(basicAuth);
    EXPECT_EQ(basicAuth.Mode, c.mode);
    EXPECT_EQ(properties.AddBasicAuthHeader, c.addHeader);
    EXPECT_EQ(properties.ForceBasicAuthHeader, c.forceHeader);
  }
}

TEST(SessionSettings, CredentialsAreReadUnscrambledAndWrittenBackScrambled) {
  Store(u"IISDomain", u"CORP");
  Store(u"IISAuthUser", u"alice");
  // Stored in scrambled form because loading unscrambles what it reads; the non-ASCII letter
  // checks that such characters survive.
  Store(u"IISAuthPswrd", ScrambleStoredPassword(u"s3cret-p\u00e4ss"));
  Store(u"ProxyAuthUser", u"proxyman");
  Store(u"ProxyAuthPswrd", ScrambleStoredPassword(u"pp"));
  QuillonObjectProperties first = Load();
  // Domain and user are stored apart and joined with a backslash on loading.
  EXPECT_EQ(first.WebServ.UserName, u"CORP\\alice");
  EXPECT_EQ(first.WebServ.Password, u"s3cret-p\u00e4ss");
  EXPECT_EQ(first.Proxy.UserName, u"proxyman");
  EXPECT_EQ(first.Proxy.Password, u"pp");
  // Loading has written the password back by now, and the registry must still not hold it as plain
  // text.
  EXPECT_NE(Stored(u"IISAuthPswrd"), u"s3cret-p\u00e4ss");
  // The next initialisation reads back what this one wrote.
  QuillonObjectProperties second = Load();
  // The joined name has to survive the round trip as well; a domain added twice would show up here
  // as CORP\CORP\alice.
  EXPECT_EQ(second.WebServ.UserName, u"CORP\\alice");
  EXPECT_EQ(second.WebServ.Password, u"s3cret-p\u00e4ss");
  EXPECT_EQ(second.Proxy.Password, u"pp");
}

TEST(SessionSettings, WhatACallerConfiguredIsNeitherReadNorWritten) {
  Store(u"IISAuthUser", u"from-settings");
  Store(u"ProxyAuthUser", u"proxy-from-settings");
  // Would select the stored proxy if loading looked at it, so the host check below proves that the
  // caller's proxy was kept.
  Store(u"UseFNProxy", u"Y");
  Store(u"Proxy", u"settings-proxy");
  QuillonObjectProperties properties;
  // These calls, with true as the last argument, stand for the caller's configuration. They have
  // to come before loading, which then leaves those values alone.
  properties.WebServ.SetLoginInfo(u"caller", u"pw", true);
  properties.Proxy.SetProxyInfo(u"caller-proxy", u"8080", true);
  properties.Proxy.SetProxyLoginInfo(u"caller-proxy-user", u"ppw", true);
  TBasicAuthSetting basicAuth;
  LoadClientSettings(properties, basicAuth, u"http://srv");
  EXPECT_EQ(properties.WebServ.UserName, u"caller");
  EXPECT_EQ(properties.WebServ.Password, u"pw");
  EXPECT_EQ(properties.Proxy.Host, u"caller-proxy");
  EXPECT_EQ(properties.Proxy.Port, u"8080");
  EXPECT_EQ(properties.Proxy.UserName, u"caller-proxy-user");
  EXPECT_EQ(Stored(u"IISAuthUser"), u"from-settings");
  EXPECT_EQ(Stored(u"ProxyAuthUser"), u"proxy-from-settings");
  EXPECT_EQ(Stored(u"Proxy"), u"settings-proxy");
  // No password was stored at the start, so its absence shows that the caller's password was not
  // written out, not even scrambled.
  EXPECT_EQ(Stored(u"IISAuthPswrd"), u"<absent>");
}

}  // namespace
