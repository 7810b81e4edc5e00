// Windows version names and the OS record of new runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kx/codepage.h"
#include "runtime/names/name_constants.h"
#include "runtime/records/cfrec.h"
#include "runtime/system/os_version.h"

// Checks how version numbers become a Windows name, a service pack text and a build text, and how
// these three end up as the columns of a run's OS record. The first two tests pass numbers and
// texts straight to the helpers. The last two go through the emulated system, whose version
// follows the KX_WINDOWS_VERSION environment variable, so they set or clear it before asking.
TEST(OsVersionTest, NamesFollowTheVersionTable) {
  struct Case {
    DWORD platform, major, minor;
    // 1 is a workstation; 2 (domain controller) and 3 (server) both give the server name from
    // version 6.0 on. In the older rows it makes no difference.
    BYTE product;
    // Names from Vista on end in a space and the older ones do not; the comparison is exact, so
    // the space matters.
    const char16_t* name;
  } cases[] = {
      {0, 3, 1, 1, u"Win32s on Windows 3.1"},   {1, 4, 0, 1, u"Windows 95"},
      {1, 4, 10, 3, u"Windows 98"},             {1, 4, 90, 1, u"Windows ME"},
      {2, 3, 51, 1, u"Windows NT 3.51"},        {2, 4, 0, 3, u"Windows NT 4.0"},
      {2, 5, 0, 1, u"Windows 2000"},            {2, 5, 1, 1, u"Windows XP"},
      {2, 6, 0, 1, u"Windows Vista "},          {2, 6, 0, 3, u"Windows Server 2008 "},
      {2, 6, 1, 1, u"Windows 7 "},              {2, 6, 1, 2, u"Windows Server 2008 R2 "},
      {2, 6, 2, 1, u"Windows 8 "},              {2, 6, 2, 3, u"Windows Server 2012 "},
      {2, 6, 3, 1, u"Windows 8.1 "},            {2, 6, 3, 3, u"Windows Server 2012 R2 "},
      {2, 10, 0, 1, u"Windows 10 "},            {2, 10, 0, 3, u"Windows Server 2016 "},
      {3, 10, 0, 1, u"Windows 10 "},  // platform ids above 2 count as 2
      // Unknown combinations leave the name as given.
      {1, 4, 5, 1, u"kept"},                    {2, 5, 2, 1, u"kept"},
      {2, 6, 4, 1, u"kept"},                    {2, 11, 0, 1, u"kept"},
  };
  for (const Case& c : cases) {
    // The cast is needed because a BYTE would be streamed as a character.
    SCOPED_TRACE(testing::Message() << c.platform << "." << c.major << "." << c.minor << " type " << int(c.product));
    // Starts with a marker so that the unknown combinations can show that the name was left as it
    // was.
    CBstr name(u"kept");
    Global::WindowsVersionName(c.platform, c.major, c.minor, c.product, name);
    EXPECT_EQ(std::u16string(name.GetString()), c.name);
  }
}

TEST(OsVersionTest, ServicePackAndBuildTexts) {
  // A lone letter is translated in either case; anything longer, such as "CA", passes through
  // unchanged.
  struct SpCase {
    const char16_t* in;
    const char16_t* out;
  } sp[] = {{u"C", u"OSR2"}, {u"c", u"OSR2"}, {u"A", u"SE"}, {u"a", u"SE"}, {u"Service Pack 1", u"Service Pack 1"},
            {u"", u""},      {u"CA", u"CA"}};
  for (const SpCase& c : sp) EXPECT_EQ(std::u16string(Global::ServicePackText(c.in).GetString()), c.out);
  // Only platforms 1 and 2 get a number. For 0 and 3 the text stops after "Build " with its space,
  // although the name lookup treats 3 like 2.
  struct BuildCase {
    DWORD platform, build;
    const char16_t* out;
  } builds[] = {{1, 950, u"Build 950"}, {2, 19045, u"Build 19045"}, {0, 7, u"Build "}, {3, 7, u"Build "}};
  for (const BuildCase& c : builds) EXPECT_EQ(std::u16string(Global::BuildText(c.platform, c.build).GetString()), c.out);
}

TEST(OsVersionTest, EmulatedSystemIsWindows10Workstation) {
  unsetenv("KX_WINDOWS_VERSION");
  // The service pack starts non-empty, so finding it empty proves that the call wrote to it.
  CBstr name, servicePack(u"x"), build;
  ASSERT_EQ(Global::GetOSVersionInfo(name, servicePack, build), S_OK);
  EXPECT_EQ(std::u16string(name.GetString()), u"Windows 10 ");
  EXPECT_TRUE(servicePack.IsEmpty());
  EXPECT_EQ(std::u16string(build.GetString()), u"Build 19045");
}

TEST(OsVersionTest, RecordTextHoldsTheThreeRunColumns) {
  setenv("KX_WINDOWS_VERSION", "6.1.7601", 1);
  CBstr text;
  // The result is kept and checked only after the variable is cleared, since a failing ASSERT
  // leaves the test at once and would leak the version into later tests.
  const HRESULT hr = Global::GetOSRecordText(text);
  unsetenv("KX_WINDOWS_VERSION");
  ASSERT_EQ(hr, S_OK);
  CFRec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  ASSERT_EQ(record.GetNumberOfAttributes(), 3);
  EXPECT_EQ(std::u16string(record.GetAttributeName(0)), RUN_OS_NAME);
  EXPECT_EQ(std::u16string(record.GetAttributeName(1)), RUN_OS_SP);
  EXPECT_EQ(std::u16string(record.GetAttributeName(2)), RUN_OS_BUILD);
  EXPECT_EQ(std::u16string(record.GetValuePos(0)), u"Windows 7 ");
  // An empty service pack still has its column, so the positions of the others do not shift.
  EXPECT_EQ(std::u16string(record.GetValuePos(1)), u"");
  EXPECT_EQ(std::u16string(record.GetValuePos(2)), u"Build 7601");
}
