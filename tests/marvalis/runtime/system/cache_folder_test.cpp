// Choosing the local cache folder, over stand-in volumes of the drive map.
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "runtime/constants/module_values.h"
#include "runtime/system/cache_folder.h"
#include "support/marvalis/free_space_fake.h"

namespace {

using free_space_fake::kMB;
using free_space_fake::Volume;

// Checks which folder the cache gets when a setting is present, blank or no longer usable. Each
// test declares its volumes with a free_space_fake::Scope, calls the chooser or the recheck, and
// then compares the returned path with the setting that was left behind. The setting, the module
// folder and the client settings section are global state, so the fixture puts them back before
// and after each test. A choice is remembered only when the caller asks for it.
constexpr ULONGLONG kRoom = 30 * kMB;
// Sits exactly on the limit: a candidate needs more than 20 MB, so 20 MB itself already counts as
// full.
constexpr ULONGLONG kNoRoom = 20 * kMB;

class CacheFolderTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  // The blank setting is what makes GetCacheFolder search at all. CandidatesInOrder also calls
  // this before each row, because a choice stored by one row would otherwise be used as the
  // setting of the next.
  static void Reset() {
    Global::SetCacheFolderSetting(CBstr());
    ModuleFolder() = u"C:\\Program Files\\Client";
    ModuleClientSettings().Section(Global::kConfigurationSection).clear();
  }

  static std::u16string Setting() { return Global::GetCacheFolderSetting().GetString(); }
  // Reads the client settings section directly, so a test can tell a choice that was really stored
  // from one that was only returned.
  static std::u16string StoredSetting() {
    return ModuleClientSettings().GetValue(Global::kConfigurationSection, u"CacheFolder").GetString();
  }

  // Points TMP and TEMP at a new folder whose GetTempPathW form has `length` characters.
  static std::u16string TempFolderOfLength(size_t length) {
    std::u16string folder = u"C:\\T";
    // For length 69 this adds 69 - 4 - 1 = 64 characters, which makes 68, and the backslash brings
    // it to 69. A length below 5 would wrap the unsigned subtraction.
    folder += std::u16string(length - folder.size() - 1, u'x');  // GetTempPathW adds the backslash
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // GetTempPathW looks at TMP first while the stored text expands TEMP, so both must name the
    // same folder.
    EXPECT_TRUE(SetEnvironmentVariableW(u"TMP", folder.c_str()));
    EXPECT_TRUE(SetEnvironmentVariableW(u"TEMP", folder.c_str()));
    return folder + u"\\";
  }

  static std::u16string Expanded(const char16_t* text) {
    return std::u16string(Global::ExpandEnvironment(CBstr(text)).GetString());
  }
};

TEST_F(CacheFolderTest, ConfiguredSettingIsExpandedWithoutLookingAtSpace) {
  // With no volumes declared, a free-space query could not succeed, and the empty query list below
  // shows that none was made.
  free_space_fake::Scope fake({});
  Global::SetCacheFolderSetting(CBstr(u"%TEMP%\\MyCache"));
  CBstr folder;
  ASSERT_EQ(Global::GetCacheFolder(true, folder), S_OK);
  EXPECT_EQ(std::u16string(folder.GetString()), Expanded(u"%TEMP%") + u"\\MyCache");
  EXPECT_EQ(std::u16string(folder.GetString()).find(u'%'), std::u16string::npos);
  EXPECT_TRUE(free_space_fake::Queries().empty());
  // The setting keeps its unexpanded text; only the returned folder is expanded.
  EXPECT_EQ(Setting(), u"%TEMP%\\MyCache");
}

TEST_F(CacheFolderTest, TemporaryFolderWithRoomAndShortPathIsStoredAsTemp) {
  // 69 is the longest temp path still accepted; the first row of CandidatesInOrder shows that 70
  // is not.
  const std::u16string temp = TempFolderOfLength(69);
  free_space_fake::Scope fake({{temp, kRoom}, {u"C:\\", kRoom}});
  CBstr folder;
  ASSERT_EQ(Global::GetCacheFolder(true, folder), S_OK);
  EXPECT_EQ(Setting(), u"%TEMP%\\Kx_80");
  EXPECT_EQ(StoredSetting(), u"%TEMP%\\Kx_80");
  // The temp path already ends in a backslash, so the folder name follows directly.
  EXPECT_EQ(std::u16string(folder.GetString()), temp + u"Kx_80");
}

// The order is temp folder, C:, Z:, module folder. In each row the candidates after the expected
// one have room too, so only the order can explain the result.
TEST_F(CacheFolderTest, CandidatesInOrder) {
  struct Case {
    const char* name;
    size_t tempLength;
    ULONGLONG temp, c, z, module;
    const char16_t* setting;
  } cases[] = {
      {"temp path of 70 goes on to C:", 70, kRoom, kRoom, kRoom, kRoom, u"C:\\Kx_80"},
      {"temp without room goes on to C:", 40, kNoRoom, kRoom, kRoom, kRoom, u"C:\\Kx_80"},
      {"only Z: has room", 40, kNoRoom, kNoRoom, kRoom, kRoom, u"Z:\\Kx_80"},
      {"module folder is the last resort", 40, kNoRoom, kNoRoom, kNoRoom, kRoom, u"C:\\Program Files\\Client\\Kx_80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const std::u16string temp = TempFolderOfLength(c.tempLength);
    // The temp and module folders have entries of their own although they lie on C:, so each
    // candidate can be given its own amount of room.
    free_space_fake::Scope fake({{temp, c.temp},
                                 {u"C:\\", c.c},
                                 {u"Z:\\", c.z},
                                 {u"C:\\Program Files\\Client", c.module}});
    CBstr folder;
    ASSERT_EQ(Global::GetCacheFolder(true, folder), S_OK);
    EXPECT_EQ(Setting(), c.setting);
    EXPECT_EQ(StoredSetting(), c.setting);
    EXPECT_EQ(std::u16string(folder.GetString()), c.setting);
    // Rows with the same length use the same folder name, and CreateDirectoryW would fail in the
    // next row if the folder were still there.
    ASSERT_TRUE(RemoveDirectoryW(temp.c_str()));
  }
}

TEST_F(CacheFolderTest, ModuleFolderWithBackslashGetsNoSecondOne) {
  ModuleFolder() = u"C:\\";
  free_space_fake::Scope fake({{u"C:\\", kNoRoom}, {u"Z:\\", kNoRoom}});
  // C:\ has no room as a drive but is asked again as the module folder: still no room.
  CBstr folder;
  EXPECT_EQ(Global::GetCacheFolder(false, folder), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
}

TEST_F(CacheFolderTest, NoCandidateIsAClearErrorNotARelativeName) {
  free_space_fake::Scope fake({{u"C:\\", kNoRoom}, {u"Z:\\", 0}});
  // Starts with a text so that the check below can show that a failure leaves the caller's value
  // alone.
  CBstr folder(u"untouched");
  EXPECT_EQ(Global::GetCacheFolder(true, folder), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(std::u16string(folder.GetString()), u"untouched");
  EXPECT_EQ(Setting(), u"");
  EXPECT_EQ(StoredSetting(), u"");
  // Without a module folder the last candidate has no base path, and the answer is still the
  // disk-full error.
  ModuleFolder().Empty();
  EXPECT_EQ(Global::GetCacheFolder(true, folder), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
}

TEST_F(CacheFolderTest, WithoutStoreTheSettingStaysBlank) {
  free_space_fake::Scope fake({{u"C:\\", kRoom}});
  CBstr folder;
  // Passing false returns the choice without remembering it, so both views of the setting stay
  // blank.
  ASSERT_EQ(Global::GetCacheFolder(false, folder), S_OK);
  EXPECT_EQ(std::u16string(folder.GetString()), Expanded(u"%TEMP%") + u"\\Kx_80");
  EXPECT_EQ(Setting(), u"");
  EXPECT_EQ(StoredSetting(), u"");
}

TEST_F(CacheFolderTest, BlankSettingCountsAsNone) {
  free_space_fake::Scope fake({{u"C:\\", kRoom}});
  // Three spaces are not a usable path, so the search runs and its choice replaces them.
  Global::SetCacheFolderSetting(CBstr(u"   "));
  CBstr folder;
  ASSERT_EQ(Global::GetCacheFolder(true, folder), S_OK);
  EXPECT_EQ(Setting(), u"%TEMP%\\Kx_80");
}

TEST_F(CacheFolderTest, RecheckAfterRegistration) {
  struct Case {
    const char* name;
    const char16_t* setting;
    ULONGLONG room;  // of C:\ (the setting's volume and every candidate's)
    bool readable;
    const char16_t* after;
  } cases[] = {
      {"short setting with room stays", u"C:\\Cache", kRoom, true, u"C:\\Cache"},
      {"40 characters are cleared and chosen anew", u"C:\\0123456789012345678901234567890123456", kRoom, true,
       u"%TEMP%\\Kx_80"},
      {"31 characters stay", u"C:\\0123456789012345678901234567", kRoom, true,
       u"C:\\0123456789012345678901234567"},
      {"too little room is cleared, and nothing has room", u"C:\\Cache", 19 * kMB, true, u""},
      {"unreadable space keeps even a long setting", u"C:\\0123456789012345678901234567890123456", kRoom, false,
       u"C:\\0123456789012345678901234567890123456"},
      {"blank setting is chosen", u"", kRoom, true, u"%TEMP%\\Kx_80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::vector<Volume> volumes;
    // An unreadable row leaves the list empty, so the query fails. That keeps the setting even at
    // 40 characters, a length that is cleared when the space can be read.
    if (c.readable) volumes = {{u"C:\\", c.room}};
    free_space_fake::Scope fake(volumes);
    Global::SetCacheFolderSetting(CBstr(c.setting));
    Global::RecheckCacheFolderAfterRegistration();
    EXPECT_EQ(Setting(), c.after);
  }
}

}  // namespace
