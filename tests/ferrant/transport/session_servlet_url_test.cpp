/*
 * Checks how GetServletUrl derives the servlet address from an initialisation record and how
 * CookieBaseUrl shortens such an address. An address in the ini file takes precedence over the
 * record's server item. Otherwise the legacy path is replaced by the servlet path, or the servlet
 * path is appended where neither is found.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kx/files.h"
#include "support/kx_record.h"
#include "support/ole_error.h"
#include "transport/session_servlet_url.h"

namespace {

constexpr char16_t kLegacy[] = u"/wcomsrv.dll";
constexpr char16_t kServlet[] = u"/servlet/kxservlet";

std::u16string InitRecord(const char16_t* itemName, std::u16string_view server) {
  TKxRecord record;
  record.Add(itemName, server);
  record.Add(u"client_machine", u"HOST");
  return record.GetText();
}

TEST(ServletUrl, FromTheServerItem) {
  // The address is cut at the first legacy path, so the third row loses "/more/wcomsrv.dll" as
  // well. An address that already holds the servlet path comes back unchanged, including text
  // after it.
  struct Case {
    std::u16string server;
    std::u16string expected;
  } cases[] = {
      {u"http://srv:8080/qcbin", u"http://srv:8080/qcbin/servlet/kxservlet"},
      {u"http://srv:8080/qcbin/wcomsrv.dll", u"http://srv:8080/qcbin/servlet/kxservlet"},
      {u"http://srv/qcbin/wcomsrv.dll/more/wcomsrv.dll", u"http://srv/qcbin/servlet/kxservlet"},
      {u"http://srv/qcbin/servlet/kxservlet", u"http://srv/qcbin/servlet/kxservlet"},
      {u"http://srv/servlet/kxservlet/extra", u"http://srv/servlet/kxservlet/extra"},
      // Both comparisons keep letter case.
      {u"http://srv/qcbin/WCOMSRV.DLL", u"http://srv/qcbin/WCOMSRV.DLL/servlet/kxservlet"},
      {u"http://srv/Servlet/KxServlet", u"http://srv/Servlet/KxServlet/servlet/kxservlet"},
      {u"", u"/servlet/kxservlet"},
  };
  for (const Case& c : cases) {
    // Narrowing each char16_t to char keeps the text readable only because the rows are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.server.begin(), c.server.end()));
    EXPECT_EQ(GetServletUrl(InitRecord(u"Server", c.server), kLegacy, kServlet), c.expected);
    // The connection writes the item name in capitals.
    EXPECT_EQ(GetServletUrl(InitRecord(u"SERVER", c.server), kLegacy, kServlet), c.expected);
  }
}

TEST(ServletUrl, AMissingServerItemGivesTheServletPathAlone) {
  TKxRecord record;
  record.Add(u"client_machine", u"HOST");
  EXPECT_EQ(GetServletUrl(record.GetText(), kLegacy, kServlet), kServlet);
}

TEST(ServletUrl, TheMakersIniFileWins) {
  const std::string windows = KxHostPath(u"C:\\Windows");
  ASSERT_FALSE(windows.empty());
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // GetServletUrl reads it.
  std::ofstream(windows + "/brindle.ini") << "[WEB]\nKxServletURL=https://configured/x/servlet\n";
  EXPECT_EQ(GetServletUrl(InitRecord(u"Server", u"http://other/wcomsrv.dll"), kLegacy, kServlet),
            u"https://configured/x/servlet");
}

TEST(ServletUrl, ARecordThatCannotBeReadIsAnOleError) {
  EXPECT_THROW(GetServletUrl(u"\"unterminated", kLegacy, kServlet), EOleSysError);
}

TEST(ServletUrl, CookieAddressEndsAfterTheFirstZnbin) {
  // The search ignores letter case, but the result keeps the spelling of the input. Without a
  // match the whole address is returned.
  struct Case {
    std::u16string base, expected;
  } cases[] = {
      {u"http://srv/znbin/servlet/kxservlet", u"http://srv/znbin"},
      {u"http://srv/ZnBin/servlet/kxservlet", u"http://srv/ZnBin"},
      {u"http://srv/a/znbin/b/znbin", u"http://srv/a/znbin"},
      {u"http://srv/qcbin/servlet/kxservlet", u"http://srv/qcbin/servlet/kxservlet"},
  };
  for (const Case& c : cases) EXPECT_EQ(CookieBaseUrl(c.base), c.expected);
}

}  // namespace
