/*
 * Checks how settings are read from the registry, from an ini file in the Windows folder and from
 * the location of a loaded module. The tests first put known values in place with Write, WriteRaw
 * or WriteWindowsFile, then call the reader and compare both its result and its output text.
 * Output strings often start as "stale", so a reader that fails without clearing them is noticed.
 * The module tests load a separately built module and compare its answers with those of the test
 * program.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "files/file_methods.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/module.h"
#include "kx/profile.h"
#include "settings/kx_registry.h"
#include "support/build_file.h"

namespace {

// A failed ASSERT leaves just this helper, not the calling test, so the test goes on and fails
// again at its own checks.
void Write(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& value) {
  TKxRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(path, true));
  registry.WriteString(name, value);
}

// Stores the bytes with exactly the given type and length. That allows values a string writer
// would not produce, such as text without a closing zero or with an odd byte count.
void WriteRaw(const std::u16string& path, const std::u16string& name, DWORD type, const void* data, DWORD bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(ReadRegistrySettingTest, UserFirstThenMachineAndEmptyCountsAsAbsent) {
  const std::u16string key = u"Software\\Brindle\\Corvana\\X";
  Write(HKEY_CURRENT_USER, key, u"V", u"");
  Write(HKEY_LOCAL_MACHINE, key, u"V", u"m");
  // The user's value exists but is empty, so the search moves on to the machine's "m". Once that
  // is empty too, the caller's default "d" is returned.
  EXPECT_EQ(ReadRegistrySetting(u"X", u"V", u"d"), u"m");
  Write(HKEY_LOCAL_MACHINE, key, u"V", u"");
  EXPECT_EQ(ReadRegistrySetting(u"X", u"V", u"d"), u"d");
  Write(HKEY_LOCAL_MACHINE, key, u"OnlyMachine", u"found");
  EXPECT_EQ(ReadRegistrySetting(u"X", u"OnlyMachine", u"d"), u"found");
  Write(HKEY_CURRENT_USER, key, u"Both", u"user");
  Write(HKEY_LOCAL_MACHINE, key, u"Both", u"machine");
  // With both roots filled, the user's value hides the machine's.
  EXPECT_EQ(ReadRegistrySetting(u"X", u"Both", u"d"), u"user");
  EXPECT_EQ(ReadRegistrySetting(u"Y", u"V", u"d"), u"d");
}

TEST(RegReadStringTest, ReadsAnyValueAsTextWithinItsData) {
  const std::u16string key = u"Software\\Kx\\Values";
  WriteRaw(key, u"NoData", REG_SZ, nullptr, 0);
  // 16 bytes are the seven letters of "default" plus the closing zero, two bytes each. The empty
  // name addresses the key's default value.
  WriteRaw(key, u"", REG_SZ, u"default", 16);
  // Stored low byte first, the number gives the units 0x0041 and 0x0042.
  const DWORD twoUnits = 0x00420041;  // "AB" and no zero unit within the data
  WriteRaw(key, u"Word", REG_DWORD, &twoUnits, 4);
  const DWORD oneUnit = 0x00000041;
  WriteRaw(key, u"Short", REG_DWORD, &oneUnit, 4);
  const char odd[] = {'C', 0, 'D'};  // a last odd byte is no unit
  WriteRaw(key, u"Odd", REG_BINARY, odd, 3);
  // The 8 bytes hold a, zero, b and the closing zero. Reading stops at the first zero, so the text
  // is "a" although the data goes on.
  WriteRaw(key, u"Inner", REG_SZ, u"a\0b", 8);
  struct Case {
    std::u16string name;
    bool found;
    std::u16string text;
  } cases[] = {
      {u"NoData", true, u""}, {u"Missing", false, u""}, {u"", true, u"default"}, {u"Word", true, u"AB"},
      {u"Short", true, u"A"}, {u"Odd", true, u"C"},     {u"Inner", true, u"a"},
  };
  for (const Case& c : cases) {
    // Set afresh for each case: a missing value must clear it, not leave the earlier text.
    std::u16string value = u"stale";
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, c.name, value), c.found) << KxToUtf8(c.name);
    EXPECT_EQ(value, c.text) << KxToUtf8(c.name);
  }
  std::u16string value = u"stale";
  // A missing key behaves like a missing value: false and an empty text.
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, u"Software\\Kx\\NoSuchKey", u"", value));
  EXPECT_EQ(value, u"");
}

void WriteWindowsFile(const char16_t* name, const std::string& bytes) {
  std::ofstream file(KxHostPath((std::u16string(u"C:\\Windows\\") + name).c_str()), std::ios::binary);
  file << bytes;
}

TEST(ReadIniSettingTest, ReadsTheMakersIniFileInTheWindowsFolder) {
  std::u16string value = u"stale";
  // Asked before the test writes its ini file, this must fail and clear the old text.
  EXPECT_FALSE(ReadIniSetting(u"?zel_surrogateprocess?", u"Enable", value));
  EXPECT_EQ(value, u"");
  WriteWindowsFile(u"brindle.ini", "; switches\r\n[?zel_surrogateprocess?]\r\nEnable=1\r\nEmpty=\r\n");
  EXPECT_TRUE(ReadIniSetting(u"?zel_surrogateprocess?", u"Enable", value));
  EXPECT_EQ(value, u"1");
  // Emptied so that the next check can't pass on the "1" left by the previous read.
  value.clear();
  EXPECT_TRUE(ReadIniSetting(u"?ZEL_SURROGATEPROCESS?", u"enable", value));
  EXPECT_EQ(value, u"1");
  // A key with nothing after the equals sign counts as absent, as an empty registry value does.
  EXPECT_FALSE(ReadIniSetting(u"?zel_surrogateprocess?", u"Empty", value));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(ReadIniSetting(u"?zel_surrogateprocess?", u"Missing", value));
  EXPECT_FALSE(ReadIniSetting(u"Other", u"Enable", value));
}

// The reverse of the case check above: capitals in the file and small letters in the request, here
// with bare line feeds.
TEST(ReadIniSettingTest, SectionNameAnyCase) {
  WriteWindowsFile(u"brindle.ini", "[?ZEL_SURROGATEPROCESS?]\nEnable=1\n");
  std::u16string value;
  EXPECT_TRUE(ReadIniSetting(u"?zel_surrogateprocess?", u"ENABLE", value));
  EXPECT_EQ(value, u"1");
}

TEST(MakerCommonFilesDirTest, FollowsTheMachinesCommonFilesFolder) {
  std::u16string folder;
  EXPECT_TRUE(GetMakerCommonFilesDir(folder));
  EXPECT_EQ(folder, u"C:\\Program Files\\Common Files\\Brindle\\");
  const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // The stored folder already ends in a backslash, and the result must not double it.
  Write(HKEY_LOCAL_MACHINE, key, u"CommonFilesDir", u"D:\\Shared\\");
  EXPECT_TRUE(GetMakerCommonFilesDir(folder));
  EXPECT_EQ(folder, u"D:\\Shared\\Brindle\\");
  // A value of blanks and tabs is no folder: the call fails and empties the output.
  Write(HKEY_LOCAL_MACHINE, key, u"CommonFilesDir", u" \t ");
  EXPECT_FALSE(GetMakerCommonFilesDir(folder));
  EXPECT_EQ(folder, u"");
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
  // With the value gone there is no built-in fallback, so the first check of this test needs the
  // value to be present beforehand.
  ASSERT_EQ(RegDeleteValueW(opened, u"CommonFilesDir"), ERROR_SUCCESS);
  RegCloseKey(opened);
  folder = u"stale";
  EXPECT_FALSE(GetMakerCommonFilesDir(folder));
  EXPECT_EQ(folder, u"");
}

// Keeps the trailing backslash: "C:\a\b.dll" gives "C:\a\". Without a backslash, npos + 1 wraps to
// 0 and the result is empty.
std::u16string FolderOf(const std::u16string& file) { return file.substr(0, file.rfind(u'\\') + 1); }

TEST(ModuleDirTest, NamesTheModuleThatHoldsTheCode) {
  const std::u16string modulePath = KxWindowsPath(KX_SHARED_TEST_MODULE_DIR);
  HMODULE module = LoadLibraryW(modulePath.c_str());
  ASSERT_NE(module, nullptr);
  using Function = DWORD (*)(char16_t*, DWORD);
  auto moduleDir = reinterpret_cast<Function>(GetProcAddress(module, "KxTestModuleDir"));
  ASSERT_NE(moduleDir, nullptr);
  char16_t buffer[1024] = {};
  // The exported function returns the length without the closing zero, or 0 when the buffer can't
  // hold the text and its zero.
  ASSERT_GT(moduleDir(buffer, 1024), 0u);
  const std::u16string fromModule = buffer;
  // The function pointer is dead after this call, so the module must be asked before it.
  FreeLibrary(module);

  EXPECT_EQ(fromModule, FolderOf(modulePath));
  char16_t program[1024] = {};
  GetModuleFileNameW(nullptr, program, 1024);
  EXPECT_EQ(GetModuleDir(), FolderOf(program));
  // Holds because the module lies in another folder than the program; in a shared folder the two
  // answers could not be told apart.
  EXPECT_NE(fromModule, GetModuleDir());
}

TEST(ModuleDirTest, ModuleCarriesItsFileVersion) {
  // The module declares "12.053.1234.0", but the parts come back as numbers, so 053 reads as 53.
  EXPECT_EQ(GetFileVersion(KxWindowsPath(KX_SHARED_TEST_MODULE_DIR)), u"12.53.1234.0");
}

}  // namespace
