/*
 * Runs the emulated environment calls and compares what they give: variables, the expansion of
 * %NAME% references, the computer and user names, and the system version. Variable and Expand turn
 * the buffer calls into strings, so a test can compare whole values, and User supplies the name
 * that the expected paths are built from. A value set through SetEnvironmentVariableW goes before
 * one in the host's environment, and setting the platform root drops it again. Host variables set
 * with setenv outlive a test, so the tests that set them also unset them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/root.h"

namespace {

// On success the call returns the length without the terminator, but when the buffer is too small
// it returns the needed size, so 512 or more means there is no usable text. A missing variable and
// an empty value both give 0, and both read as <unset>.
std::u16string Variable(const char16_t* name) {
  char16_t buffer[512];
  DWORD length = GetEnvironmentVariableW(name, buffer, 512);
  if (length == 0 || length >= 512) return u"<unset>";
  return std::u16string(buffer, length);
}

// The returned count includes the terminator, so even empty text gives 1, and 0 can only mean
// failure.
std::u16string Expand(const char16_t* text) {
  char16_t buffer[512];
  DWORD needed = ExpandEnvironmentStringsW(text, buffer, 512);
  EXPECT_GT(needed, 0u);
  EXPECT_LE(needed, 512u);
  return std::u16string(buffer);
}

std::u16string User() { return Variable(u"USERNAME"); }

TEST(Environment, EmulatedVariablesHaveWindowsFormValues) {
  const std::u16string user = User();
  ASSERT_FALSE(user.empty());
  // Names such as tmp and AppData differ in case from the usual spelling, so the table also checks
  // that lookup ignores case.
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"TEMP", u"C:\\Temp"},
      {u"tmp", u"C:\\Temp"},
      {u"USERPROFILE", u"C:\\Users\\" + user},
      {u"AppData", u"C:\\Users\\" + user + u"\\AppData\\Roaming"},
      {u"LOCALAPPDATA", u"C:\\Users\\" + user + u"\\AppData\\Local"},
      {u"WINDIR", u"C:\\Windows"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + user},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(Variable(name), value) << KxToUtf8(name);
}

TEST(Environment, HostVariablesAreTheFallBackAndCanBeHidden) {
  setenv("KX_TEST_HOST_VARIABLE", "from host", 1);
  EXPECT_EQ(Variable(u"KX_TEST_HOST_VARIABLE"), u"from host");
  EXPECT_EQ(Variable(u"kx_test_host_variable"), u"from host");
  ASSERT_TRUE(SetEnvironmentVariableW(u"Kx_Test_Host_Variable", u"emulated"));
  EXPECT_EQ(Variable(u"KX_TEST_HOST_VARIABLE"), u"emulated");
  // A null value removes the variable for emulated callers. The removal must also hide the host's
  // value, or "from host" would show through again.
  ASSERT_TRUE(SetEnvironmentVariableW(u"KX_TEST_HOST_VARIABLE", nullptr));
  // A return of 0 could also stand for an empty value, so the last error decides; clearing it
  // first shows that the call below set it.
  SetLastError(0);
  char16_t buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(u"KX_TEST_HOST_VARIABLE", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_STREQ(getenv("KX_TEST_HOST_VARIABLE"), "from host") << "the host environment is never changed";
  unsetenv("KX_TEST_HOST_VARIABLE");
}

TEST(Environment, ChangesAreDroppedWithThePlatformRoot) {
  SetEnvironmentVariableW(u"TEMP", u"D:\\Elsewhere");
  EXPECT_EQ(Variable(u"TEMP"), u"D:\\Elsewhere");
  // Setting the root to the path it already has is enough to drop the changes.
  KxSetPlatformRoot(KxPlatformRoot());
  EXPECT_EQ(Variable(u"TEMP"), u"C:\\Temp");
}

TEST(Environment, BufferSizesFollowTheDesignedRules) {
  char16_t small[4];
  // "C:\Windows" has 10 characters, so 11 units are needed; the exact fit below then returns 10,
  // without the terminator.
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", small, 4), 11u) << "needed size including the terminator";
  char16_t exact[11];
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", exact, 11), 10u);
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", nullptr, 0), 11u);
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", small, 4), 11u);
}

TEST(Environment, ExpansionKeepsUnknownReferences) {
  // An unknown name stays as written, but the percent sign that ends it can begin the next
  // reference: in %A_UNKNOWN%windir% the second sign opens %windir%, which is expanded.
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"%windir%\\System32", u"C:\\Windows\\System32"},
      {u"%WINDIR%%TEMP%", u"C:\\WindowsC:\\Temp"},
      {u"%KX_NO_SUCH_VARIABLE%\\x", u"%KX_NO_SUCH_VARIABLE%\\x"},
      {u"100%", u"100%"},
      {u"%%", u"%%"},
      {u"%A_UNKNOWN%windir%", u"%A_UNKNOWN" u"C:\\Windows"},
      {u"no references", u"no references"},
      {u"", u""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(Expand(text), expanded) << KxToUtf8(text);
}

TEST(Environment, ComputerAndUserNames) {
  char16_t name[32];
  DWORD size = 32;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  const std::u16string computer(name, size);
  EXPECT_GT(size, 0u);
  EXPECT_LE(size, DWORD(MAX_COMPUTERNAME_LENGTH));
  for (char16_t c : computer) EXPECT_FALSE(c >= u'a' && c <= u'z') << "upper case expected";
  EXPECT_EQ(computer, Variable(u"COMPUTERNAME").substr(0, 15));
  // On failure the size comes back with room for the terminator, while on success it counts the
  // characters alone.
  size = 1;
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, computer.size() + 1);

  SetEnvironmentVariableW(u"COMPUTERNAME", u"KXBUILD01");
  size = 32;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(std::u16string(name, size), u"KXBUILD01");

  size = 64;
  char16_t user[64];
  ASSERT_TRUE(GetUserNameW(user, &size));
  EXPECT_EQ(std::u16string(user), User());
  EXPECT_EQ(size, User().size() + 1) << "the user name size counts the terminator";
  // The same shortage gives a different error here than it does for the computer name, so callers
  // cannot share one check.
  size = 1;
  EXPECT_FALSE(GetUserNameW(user, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(OsVersion, DefaultAndConfiguredVersions) {
  // A value inherited from the host would replace the default that is checked first.
  unsetenv("KX_WINDOWS_VERSION");
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 19045u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

  setenv("KX_WINDOWS_VERSION", "6.1.7601", 1);
  RTL_OSVERSIONINFOW rtl{};
  rtl.dwOSVersionInfoSize = sizeof rtl;
  EXPECT_EQ(RtlGetVersion(&rtl), STATUS_SUCCESS);
  EXPECT_EQ(rtl.dwMajorVersion, 6u);
  EXPECT_EQ(rtl.dwMinorVersion, 1u);
  EXPECT_EQ(rtl.dwBuildNumber, 7601u);
  unsetenv("KX_WINDOWS_VERSION");

  OSVERSIONINFOW wrong{};
  // 12 is the size of neither version structure, so both calls must refuse it, one through FALSE
  // and the other through its status.
  wrong.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(RtlGetVersion(&wrong), STATUS_INVALID_PARAMETER);
}

}  // namespace
