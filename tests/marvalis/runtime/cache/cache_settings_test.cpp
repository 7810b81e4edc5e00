// The cache manager's configuration section and the classification of cache items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/cache/cache_item.h"
#include "runtime/cache/cache_settings.h"

namespace {

using Keys = std::vector<std::pair<const char16_t*, const char16_t*>>;

// A settings object with the section holding `keys`; without the section when `keys` is null.
CIniFile SettingsWith(const Keys* keys) {
  CIniFile settings;
  if (keys) {
    // Asking for the section creates it, so an empty key list still gives a settings object that
    // has the section.
    CIniFile::KeyMap& section = settings.Section(CacheManager::kSection);
    for (const auto& [key, value] : *keys) section[CBstr(key)] = CBstr(value);
  }
  return settings;
}

// The value is read as a number up to the first character that does not fit: "  7x" gives 7 and
// yes gives 0. A negative number is not zero and therefore enables too.
TEST(CacheSettings, EnabledOnlyByANonZeroEnableInTheSection) {
  const struct {
    const char* name;
    bool hasSection;
    Keys keys;
    bool enabled;
  } cases[] = {
      {"no section", false, {}, false},
      {"section without Enable", true, {}, false},
      {"Enable=0", true, {{u"Enable", u"0"}}, false},
      {"Enable without digits", true, {{u"Enable", u"yes"}}, false},
      {"Enable=1", true, {{u"Enable", u"1"}}, true},
      {"Enable=-1", true, {{u"Enable", u"-1"}}, true},
      {"Enable with blanks and trailing text", true, {{u"Enable", u"  7x"}}, true},
      {"key in another letter case", true, {{u"ENABLE", u"1"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CIniFile settings = SettingsWith(c.hasSection ? &c.keys : nullptr);
    EXPECT_EQ(CacheManager::IsEnabled(settings), c.enabled);
  }
}

// A run is due once the time since the last one reaches the period: 4000000000 - 3999996401 = 3599
// is short of the default 3600, and one second more is enough. An empty period takes the default,
// but one without digits is 0 and makes a run due at once. Last run times too large for 64 bits
// must still count as far future or far past instead of wrapping round.
TEST(CacheSettings, TimeToManageFollowsLastRunAndPeriod) {
  constexpr LONGLONG now = 4000000000;  // after 2038: needs more than 32 bits
  const struct {
    const char* name;
    bool hasSection;
    Keys keys;
    bool due;
  } cases[] = {
      {"no section", false, {}, true},
      {"no LastRunTime", true, {{u"Enable", u"1"}}, true},
      {"empty LastRunTime", true, {{u"LastRunTime", u""}}, true},
      {"LastRunTime 0", true, {{u"LastRunTime", u"0"}}, true},
      {"LastRunTime without digits", true, {{u"LastRunTime", u"never"}}, true},
      {"default period not over", true, {{u"LastRunTime", u"3999996401"}}, false},
      {"default period just over", true, {{u"LastRunTime", u"3999996400"}}, true},
      {"own period not over", true, {{u"LastRunTime", u"3999999941"}, {u"CleanupPeriod", u"60"}}, false},
      {"own period over", true, {{u"LastRunTime", u"3999999940"}, {u"CleanupPeriod", u"60"}}, true},
      {"empty period is the default", true, {{u"LastRunTime", u"3999996401"}, {u"CleanupPeriod", u""}}, false},
      {"period without digits is 0", true, {{u"LastRunTime", u"4000000000"}, {u"CleanupPeriod", u"x"}}, true},
      {"last run in the future", true, {{u"LastRunTime", u"4000000500"}}, false},
      {"huge last run", true, {{u"LastRunTime", u"99999999999999999999999"}}, false},
      {"huge negative last run", true, {{u"LastRunTime", u"-99999999999999999999999"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer leaves the section out altogether; a pointer to an empty list would create
    // it.
    const CIniFile settings = SettingsWith(c.hasSection ? &c.keys : nullptr);
    EXPECT_EQ(CacheManager::IsTimeToManage(settings, now), c.due);
  }
}

TEST(CacheSettings, StoredLastRunTimeMakesTheNextRunWait) {
  const Keys keys{{u"Enable", u"1"}, {u"CleanupPeriod", u"100"}};
  CIniFile settings = SettingsWith(&keys);
  constexpr LONGLONG now = 4102444800;  // 2100-01-01
  // No last run is stored yet, so the manager is due; this is the state that the stored time has
  // to change.
  ASSERT_TRUE(CacheManager::IsTimeToManage(settings, now));
  CacheManager::StoreLastRunTime(settings, now);
  // The time has to be written out in full: it does not fit into 32 signed bits, and a shortened
  // value would make the next run due too early.
  EXPECT_EQ(std::u16string(settings.GetValue(CacheManager::kSection, u"LastRunTime").GetString()), u"4102444800");
  // With a period of 100 seconds, 99 are too few and exactly 100 are enough.
  EXPECT_FALSE(CacheManager::IsTimeToManage(settings, now + 99));
  EXPECT_TRUE(CacheManager::IsTimeToManage(settings, now + 100));
}

// The default counts 5 MB for each whole 100 MB of disk: 20480 MB has 204 such steps and gives
// 1020 MB, and 1099 MB has 10 and gives 50. Below 50 MB nothing is swept, which rules out a 999 MB
// disk with its 45. That minimum applies to the configured value before it is cut down to the
// disk, so 50 on a disk of 4096 bytes still sweeps, with a limit of 4096.
TEST(CacheSettings, SizeLimit) {
  constexpr ULONGLONG MB = 1048576;
  const struct {
    const char* name;
    const char16_t* maxSize;  // null: absent
    ULONGLONG disk;
    bool sweeps;
    ULONGLONG limit;
  } cases[] = {
      {"5 % of a 1000 MB disk is 50 MB", nullptr, 1000 * MB, true, 50 * MB},
      {"5 MB per whole 100 MB", nullptr, 1099 * MB, true, 50 * MB},
      {"below 1000 MB the default is under 50 MB", nullptr, 999 * MB, false, 0},
      {"20 GB disk", nullptr, 20480 * MB, true, 1020 * MB},
      {"configured limit", u"300", 20480 * MB, true, 300 * MB},
      {"configured limit beyond the disk is the disk", u"300", 100 * MB, true, 100 * MB},
      {"configured 50 is enough", u"50", 1000 * MB, true, 50 * MB},
      {"configured 49 switches sweeping off", u"49", 20480 * MB, false, 0},
      {"configured 40", u"40", 20480 * MB, false, 0},
      {"configured without digits is 0", u"lots", 20480 * MB, false, 0},
      {"negative", u"-100", 20480 * MB, false, 0},
      {"empty value takes the default", u"", 2000 * MB, true, 100 * MB},
      {"tiny disk with a configured limit", u"50", 4096, true, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys{{u"Enable", u"1"}};
    // A null entry leaves the key out, which differs from an unreadable value: the missing key
    // takes the default, while text without digits counts as 0 and switches sweeping off.
    if (c.maxSize) keys.push_back({u"MaxSizeInMega", c.maxSize});
    const CIniFile settings = SettingsWith(&keys);
    ULONGLONG limit = 12345;
    EXPECT_EQ(CacheManager::SizeLimitBytes(settings, c.disk, &limit), c.sweeps);
    // Where sweeping is off the return value is the whole answer, so the limit is not looked at.
    if (c.sweeps) {
      EXPECT_EQ(limit, c.limit);
    }
  }
}

// The parent's name decides, compared as a whole component without regard to case, so Tests and
// Attachments do not count. An item itself called guifiles goes before its parent, even below
// Test. A closing backslash is ignored, and a path of a single component has no parent and is
// Other.
TEST(CacheItemKinds, ByTheLastTwoComponents) {
  const struct {
    const char16_t* path;
    CacheItemKind kind;
  } cases[] = {
      {u"C:\\Cache\\Srv\\Test\\t1", CacheItemKind::Test},
      {u"C:\\Cache\\Srv\\TEST\\t1", CacheItemKind::Test},
      {u"C:\\Cache\\Srv\\Test\\t1\\", CacheItemKind::Test},
      {u"C:\\Cache\\Srv\\Attach\\a", CacheItemKind::Attachment},
      {u"C:\\Cache\\Srv\\attach\\a.doc", CacheItemKind::Attachment},
      {u"C:\\Cache\\Srv\\Test\\guifiles", CacheItemKind::GuiFiles},
      {u"C:\\Cache\\Srv\\Other\\GUIFILES", CacheItemKind::GuiFiles},
      {u"C:\\Cache\\Srv\\Tests\\t1", CacheItemKind::Other},
      {u"C:\\Cache\\Srv\\Attachments\\a", CacheItemKind::Other},
      {u"C:\\Cache\\Srv\\Other\\Test", CacheItemKind::Other},
      {u"Test\\t1", CacheItemKind::Test},
      {u"t1", CacheItemKind::Other},
      {u"", CacheItemKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
    EXPECT_EQ(ClassifyCacheItem(c.path), c.kind);
  }
}

}  // namespace
