// Which cache folder settings the module made itself (and may mark), and the marker file.
#include <gtest/gtest.h>

#include <string>

#include "cache_tree_builder.h"
#include "runtime/constants/module_values.h"
#include "runtime/cache/cache_marker.h"

namespace {

// A folder named Kx_80 counts as the module's own directly below a drive letter, %TEMP% or the
// module folder; letter case and a closing backslash do not matter. A longer name, a subfolder or
// a drive called 1: does not qualify.
TEST(CacheMarker, SettingsTheModuleChoseItself) {
  ModuleFolder() = u"C:\\Program Files\\Client";
  const std::u16string defaultFolder(Global::DefaultCacheFolder(CBstr(u"C:\\Program Files\\Client")).GetString());
  // An empty default would turn the two rows built from it into a blank setting and a lone
  // backslash, so they would no longer test the default folder.
  ASSERT_FALSE(defaultFolder.empty());
  const struct {
    std::u16string setting;
    bool chosen;
  } cases[] = {
      {u"", true},
      {u"   ", true},
      {defaultFolder, true},
      {defaultFolder + u"\\", true},
      {u"%temp%\\KX_80", true},
      {u"%TEMP%\\Kx_80\\", true},
      {u"D:\\Kx_80", true},
      {u"c:\\kx_80", true},
      {u"C:\\Program Files\\Client\\Kx_80", true},
      {u"C:\\Kx_80\\sub", false},
      {u"C:\\Kx_800", false},
      {u"C:\\", false},
      {u"C:\\Users\\me\\Documents", false},
      {u"%TEMP%", false},
      {u"1:\\Kx_80", false},
      {u"C:\\Program Files\\Kx_80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.setting));
    EXPECT_EQ(CacheManager::IsModuleChosenCacheFolder(CBstr(c.setting.c_str())), c.chosen);
  }
  // The module folder is shared by the whole process and would otherwise carry over into later
  // tests.
  ModuleFolder() = u"";
}

TEST(CacheMarker, WrittenOnceAndOnlyIntoAnExistingFolder) {
  const CBstr folder(u"C:\\Cache");
  // The missing folder has to be tried first: the refused call must not create it either.
  EXPECT_FALSE(CacheManager::WriteMarker(folder)) << "no folder, no marker";
  EXPECT_FALSE(cache_test::Exists(u"C:\\Cache"));
  cache_test::MakeFolders(u"C:\\Cache");
  EXPECT_FALSE(CacheManager::HasMarker(folder));
  EXPECT_TRUE(CacheManager::WriteMarker(folder));
  // The marker is found through another spelling of the same folder, in lower case and with a
  // closing backslash.
  EXPECT_TRUE(CacheManager::HasMarker(CBstr(u"c:\\cache\\")));
  EXPECT_TRUE(CacheManager::WriteMarker(folder)) << "an existing marker stays";
  // A folder of the marker's name is no marker.
  cache_test::MakeFolders(std::u16string(u"C:\\Other\\") + CacheManager::kMarkerFileName);
  EXPECT_FALSE(CacheManager::HasMarker(CBstr(u"C:\\Other")));
}

}  // namespace
