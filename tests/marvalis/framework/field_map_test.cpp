// The field map's rules: naming, setting, server values, records, defaults, resets and unloading,
// with the published count of modified fields.
#include <gtest/gtest.h>

#include <string>

#include "framework/field_map.h"
#include "framework/field_set.h"
#include "kx/comerror.h"

namespace {

// The output starts as a marker, so a read that writes nothing gives a text no test stores. An
// empty start could not be told from a field loaded empty.
std::u16string Current(const CFieldMap& map, const char16_t* name) {
  CBstr value(u"<not loaded>");
  map.CurrentValue(name, value);
  return std::u16string(value.GetString());
}

std::u16string Before(const CFieldMap& map, const char16_t* name) {
  CBstr value(u"<not loaded>");
  map.ValueBeforeChanges(name, value);
  return std::u16string(value.GetString());
}

TEST(FieldMap, LevelNamesAddEntriesNotLoadedAndMoveExistingOnes) {
  CFieldMap map;
  map.AddLevelNames({u"A", u"B"}, 0);
  // The second call names B again in lower case. It must move the existing entry to level 2, not
  // add a second one beside it.
  map.AddLevelNames({u"b", u"C"}, 2);
  // Starting at -1 proves that Find itself wrote the 0 expected for A.
  LONG level = -1;
  EXPECT_EQ(map.Find(u"A", nullptr, &level), 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(map.Find(u"B", nullptr, &level), 0);
  EXPECT_EQ(level, 2) << "names match without regard to case";
  EXPECT_EQ(map.Find(u"D", nullptr, &level), -1);
}

TEST(FieldMap, SettingKeepsTheFirstOldValueAndReturningToItIsNoChange) {
  CFieldMap map;
  map.AddLevelNames({u"A"}, 0);
  map.StoreServerValue(u"A", u"server");
  // Traced from "server": after "one" and then "two" the old value is still "server", not "one".
  // Setting "server" again takes the count from 1 back to 0. "SERVER" counts as a change, because
  // values are compared with their case although names are not.
  struct Step {
    const char16_t* value;
    bool modified;
    const char16_t* before;
  } steps[] = {{u"one", true, u"server"}, {u"two", true, u"server"}, {u"server", false, u"server"},
               {u"SERVER", true, u"server"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.value, step.value + std::char_traits<char16_t>::length(step.value)));
    ASSERT_TRUE(map.SetValue(u"A", step.value));
    EXPECT_EQ(Current(map, u"A"), step.value);
    EXPECT_EQ(map.IsModified(u"A"), step.modified);
    EXPECT_EQ(map.ModifiedCount(), step.modified ? 1 : 0);
    EXPECT_EQ(Before(map, u"A"), step.before);
  }
  // Setting an unknown name is refused and must not create an entry as a side effect.
  EXPECT_FALSE(map.SetValue(u"absent", u"x"));
  EXPECT_FALSE(map.IsPresent(u"absent"));
}

TEST(FieldMap, ARecordLoadsKnownNamesAndVersionControlNames) {
  CFieldMap map;
  map.AddLevelNames({u"A", u"B"}, 0);
  ASSERT_TRUE(map.SetValue(u"A", u"local"));
  // A's server value replaces the local edit and drops its modified mark, while B, absent from the
  // record, stays not loaded. Of the three names the map did not know, only the one with text
  // before VC_VERSION_NUMBER gets an entry, on level 3.
  map.LoadRecord(u"{\r\nA:server,\r\nBG_VC_VERSION_NUMBER:4,\r\nVC_VERSION_NUMBER:5,\r\nZ:ignored\r\n}\r\n");
  EXPECT_EQ(Current(map, u"A"), u"server");
  EXPECT_FALSE(map.IsModified(u"A"));
  EXPECT_EQ(map.ModifiedCount(), 0);
  EXPECT_FALSE(map.IsLoaded(u"B"));
  LONG level = -1;
  EXPECT_EQ(map.Find(u"BG_VC_VERSION_NUMBER", nullptr, &level), 1);
  EXPECT_EQ(level, 3);
  EXPECT_FALSE(map.IsPresent(u"VC_VERSION_NUMBER")) << "the name must not start with it";
  EXPECT_FALSE(map.IsPresent(u"Z"));
  EXPECT_THROW(map.LoadRecord(u"{\r\nA:\"unterminated"), _com_error);
}

TEST(FieldMap, DefaultsResetsAndUnloading) {
  CFieldMap map;
  map.AddLevelNames({u"A", u"B"}, 0);
  map.StoreServerValue(u"A", u"server");
  map.StoreServerValue(u"B", u"b");
  ASSERT_TRUE(map.SetDefault(u"A", u"default"));
  ASSERT_TRUE(map.SetValue(u"A", u"typed"));
  // A has a saved default, so Reset prefers it to the server value. B has none and returns to "b"
  // below.
  map.Reset(u"A");
  EXPECT_EQ(Current(map, u"A"), u"default") << "back to the saved default";
  ASSERT_TRUE(map.SetValue(u"B", u"changed"));
  map.Reset(u"B");
  EXPECT_EQ(Current(map, u"B"), u"b");
  EXPECT_FALSE(map.IsModified(u"B"));
  // The name passed is the one left out. A still counts as modified after its reset, since
  // "default" differs from "server", so leaving out B finds A, and leaving out A finds nothing.
  EXPECT_TRUE(map.AnyOtherModified(u"b"));
  EXPECT_FALSE(map.AnyOtherModified(u"a"));
  // Unloading A also takes its modified mark out of the count, which was 1.
  map.Unload(u"A");
  EXPECT_FALSE(map.IsLoaded(u"A"));
  EXPECT_EQ(map.ModifiedCount(), 0);
  map.LoadAllEmpty();
  EXPECT_EQ(Current(map, u"A"), u"");
  EXPECT_EQ(Current(map, u"B"), u"b") << "loaded fields keep their values";
}

TEST(FieldMap, ClearingModifiedForOneAndForAll) {
  CFieldMap map;
  map.AddLevelNames({u"A", u"B"}, 0);
  // Neither field was loaded first: a known name can be set directly and then counts as modified.
  ASSERT_TRUE(map.SetValue(u"A", u"1"));
  ASSERT_TRUE(map.SetValue(u"B", u"2"));
  EXPECT_EQ(map.ModifiedCount(), 2);
  map.ClearModified(u"A");
  EXPECT_EQ(map.ModifiedCount(), 1);
  map.ClearAllModified();
  EXPECT_EQ(map.ModifiedCount(), 0);
  EXPECT_FALSE(map.AnyModified());
  EXPECT_EQ(Current(map, u"B"), u"2");
}

TEST(FieldSet, ContainsIgnoresCaseAndChangesAreCounted) {
  CFieldSet set({u"A", u"B"});
  EXPECT_TRUE(set.IsFilled());
  EXPECT_TRUE(set.Contains(u"b"));
  EXPECT_FALSE(set.Contains(u"C"));
  // The count is compared with its earlier value, so the test does not depend on what the
  // constructor counted.
  const LONG before = set.ChangeCount();
  set.Add(u"C");
  EXPECT_EQ(set.ChangeCount(), before + 1);
}

}  // namespace
