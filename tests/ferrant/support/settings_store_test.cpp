/*
 * Checks where settings come from and which source wins. Registry values are looked up under the
 * current user first and then under the machine, the ini file supplies the servlet address, and
 * the browser proxy comes from environment variables. The helpers write raw registry values under
 * either root, so that the readers can be tried with absent, empty and wrongly typed data. Later
 * checks in a test build on values that earlier ones left behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kx/environment.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "support/registry_settings.h"
#include "support/settings_browser_proxy.h"

namespace {

const char16_t kWebPath[] = u"Software\\Brindle\\Corvana\\WEB";

// Creates the key if it is not there, otherwise opens it, so values add up within a test. A failed
// ASSERT leaves just this helper, not the test that called it.
void SetValue(HKEY root, DWORD type, const void* data, DWORD bytes, const char16_t* name) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, kWebPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The size is in bytes and includes the terminator: "40" is stored as (2 + 1) * 2 = 6 bytes.
void SetText(HKEY root, const char16_t* name, std::u16string text) {
  SetValue(root, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2), name);
}

TEST(SettingsStore, UserThenMachineThenDefaultWithEmptyCountingAsAbsent) {
  struct Case {
    const char* name;
    const char16_t* user;     // null: absent
    const char16_t* machine;  // null: absent
    std::u16string expected;
  } cases[] = {
      {"user wins", u"U", u"M", u"U"},
      {"empty user gives machine", u"", u"M", u"M"},
      {"absent user gives machine", nullptr, u"M", u"M"},
      {"both empty gives default", u"", u"", u"def"},
      {"none gives default", nullptr, nullptr, u"def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both trees go before each case, otherwise a value from the previous case would stand in for
    // one that should be absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brindle");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Brindle");
    if (c.user) SetText(HKEY_CURRENT_USER, u"Proxy", c.user);
    if (c.machine) SetText(HKEY_LOCAL_MACHINE, u"Proxy", c.machine);
    EXPECT_EQ(ReadKxRegistryString(u"WEB", u"Proxy", u"def"), c.expected);
  }
}

TEST(SettingsStore, WritesGoToTheCurrentUserOnly) {
  ASSERT_TRUE(WriteKxRegistryString(u"WEB", u"CONNECTION_TIMEOUT", u"40"));
  std::u16string text;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, kWebPath, u"CONNECTION_TIMEOUT", text));
  EXPECT_EQ(text, u"40");
  // The machine's key must stay without the value, as the write went to the user's key.
  EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kWebPath, u"CONNECTION_TIMEOUT", text));
  EXPECT_EQ(ReadKxRegistryString(u"WEB", u"CONNECTION_TIMEOUT", u"120"), u"40");
}

TEST(SettingsStore, TypedReads) {
  DWORD value = 7;
  EXPECT_FALSE(ReadKxRegistryDWord(u"WEB", u"IgnoreSecurityFlags", value));
  // A failed read sets the result to 0, it does not leave the caller's 7 in place.
  EXPECT_EQ(value, 0u);
  // Stored as a string under the user: false, the machine's DWORD is not looked at.
  const DWORD flags = 0x3300;
  SetValue(HKEY_LOCAL_MACHINE, REG_DWORD, &flags, 4, u"IgnoreSecurityFlags");
  SetText(HKEY_CURRENT_USER, u"IgnoreSecurityFlags", u"0");
  EXPECT_FALSE(ReadKxRegistryDWord(u"WEB", u"IgnoreSecurityFlags", value));
  const DWORD zero = 0;
  SetValue(HKEY_CURRENT_USER, REG_DWORD, &zero, 4, u"IgnoreSecurityFlags");
  // The 9 shows that the 0 read next was really stored by the call. A DWORD of 0 counts as
  // present, unlike an empty string, and so hides the machine's 0x3300.
  value = 9;
  EXPECT_TRUE(ReadKxRegistryDWord(u"WEB", u"IgnoreSecurityFlags", value));
  EXPECT_EQ(value, 0u);
  SetValue(HKEY_LOCAL_MACHINE, REG_DWORD, &flags, 4, u"EnabledSecureProtocols");
  // The user has no value of this name, so the machine's is found.
  EXPECT_TRUE(ReadKxRegistryDWord(u"WEB", u"EnabledSecureProtocols", value));
  EXPECT_EQ(value, 0x3300u);

  std::vector<uint8_t> bytes;
  const uint8_t serial[] = {0x01, 0x00, 0xFE};
  SetValue(HKEY_CURRENT_USER, REG_BINARY, serial, 3, u"CertificateSerialNumber");
  EXPECT_TRUE(ReadKxRegistryBinary(u"WEB", u"CertificateSerialNumber", bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>(serial, serial + 3));
  SetText(HKEY_CURRENT_USER, u"CertificateIssuer", u"CN=x");
  // A string value is accepted as binary too and arrives as one byte per character without its
  // terminator: "CN=x" gives four bytes.
  EXPECT_TRUE(ReadKxRegistryBinary(u"WEB", u"CertificateIssuer", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "CN=x");
  // The name exists here as a DWORD, which the binary read refuses.
  EXPECT_FALSE(ReadKxRegistryBinary(u"WEB", u"IgnoreSecurityFlags", bytes));
  DWORD type = 0;
  EXPECT_FALSE(TryReadDataFromBrindleReg(u"WEB", u"Absent", type, bytes));
  // An absent value is marked by type -1, so it cannot be taken for one of the registry's own
  // types.
  EXPECT_EQ(type, static_cast<DWORD>(-1));
}

TEST(SettingsStore, ServletUrlComesFromTheMakersIniFile) {
  std::u16string value;
  // With no ini file written yet, the read fails.
  EXPECT_FALSE(ReadBrindleIni(u"WEB", u"KxServletURL", value));
  {
    std::ofstream ini(KxHostPath(u"C:\\Windows\\brindle.ini"));
    // The wanted key also stands in another section first, so the section must be respected.
    // Section and key differ in case from the request, and the blanks around the value must be
    // trimmed.
    ini << "[OTHER]\r\nKxServletURL=http://wrong/\r\n[web]\r\n; comment\r\n kxservleturl = http://srv:8080/qcbin/servlet \r\nEmpty=\r\n";
  }
  EXPECT_TRUE(ReadBrindleIni(u"WEB", u"KxServletURL", value));
  EXPECT_EQ(value, u"http://srv:8080/qcbin/servlet");
  // A key that is present but empty gives the default, just as a missing one does.
  EXPECT_EQ(ReadBrindleIniSetting(u"WEB", u"Empty", u"dflt"), u"dflt");
  EXPECT_EQ(ReadBrindleIniSetting(u"WEB", u"Missing", u"dflt"), u"dflt");
}

TEST(SettingsStore, ModuleDirEndsWithABackslash) {
  const std::u16string dir = GetModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), u'\\');
}

// A proxy given for one scheme serves the other as well. An excluded address switches the proxy
// off, yet host and port are still filled in.
TEST(BrowserProxy, FromTheStandardEnvironmentVariables) {
  struct Case {
    const char* name;
    const char16_t* http;
    const char16_t* https;
    const char16_t* noProxy;
    const char16_t* url;
    bool enabled;
    std::u16string host, port, sslHost, sslPort;
  } cases[] = {
      {"none", nullptr, nullptr, nullptr, u"http://srv.corp/qcbin", false, u"", u"", u"", u""},
      {"http with credentials", u"http://u:p@gate.corp:3128/", nullptr, nullptr, u"http://srv.corp/", true,
       u"gate.corp", u"3128", u"gate.corp", u"3128"},
      {"default ports", u"gate", u"sgate", nullptr, u"http://srv.corp/", true, u"gate", u"80", u"sgate", u"443"},
      {"only https", nullptr, u"https://sgate:8443", nullptr, u"https://srv.corp/", true, u"sgate", u"8443", u"sgate",
       u"8443"},
      {"excluded", u"gate:1", nullptr, u"localhost, .corp", u"http://srv.corp/", false, u"gate", u"1", u"gate", u"1"},
      {"star", u"gate:1", nullptr, u"*", u"http://x/", false, u"gate", u"1", u"gate", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null value removes the variable, so nothing is carried over from the previous case.
    SetEnvironmentVariableW(u"http_proxy", c.http);
    SetEnvironmentVariableW(u"https_proxy", c.https);
    SetEnvironmentVariableW(u"no_proxy", c.noProxy);
    // Starts as the opposite of the expected result, so a call that left it unset would fail the
    // test.
    bool enabled = !c.enabled;
    std::u16string host, sslPort, sslHost, port;
    // The ports and hosts are all of one type and come in the order host, sslPort, sslHost, port,
    // so a swap would still compile.
    GetBrowserProxy(c.url, enabled, host, sslPort, sslHost, port);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(sslHost, c.sslHost);
    EXPECT_EQ(sslPort, c.sslPort);
  }
}

}  // namespace
