// Common-settings records: values read from the server's settings records, categories and the
// map of categories, both keyed without regard to case.
#include <gtest/gtest.h>

#include "runtime/records/cfrec.h"
#include "runtime/small_records/category.h"
#include "support/string_text.h"

namespace {

TEST(SettingsValueTest, FromTheServersRecord) {
  // A missing IS_SYSTEM item reads as N, as the last two rows show. hasValue tells an absent Value
  // item from one that is present but empty, since both leave the value text empty.
  struct Case {
    const char16_t* record;
    const char16_t* name;
    const char16_t* value;
    const char16_t* isSystem;
    bool hasValue;
  } cases[] = {
      {u"{\r\nName:MAIL_INTERVAL,\r\nValue:10,\r\nIS_SYSTEM:Y\r\n}\r\n", u"MAIL_INTERVAL", u"10", u"Y", true},
      {u"{\r\nName:MAIL_INTERVAL,\r\nIS_SYSTEM:N\r\n}\r\n", u"MAIL_INTERVAL", u"", u"N", false},  // no "Value"
      {u"{\r\nName:A,\r\nValue:,\r\nIS_SYSTEM:N\r\n}\r\n", u"A", u"", u"N", true},  // an empty value is a value
      {u"{\r\nNAME:A,\r\nVALUE:xy\r\n}\r\n", u"A", u"xy", u"N", true},          // item names in any case
      {u"{\r\nName:A\r\n}\r\n", u"A", u"", u"N", false},
  };
  for (const Case& c : cases) {
    // Each UTF-16 unit is narrowed to a char for the trace, which loses nothing because the
    // records are plain ASCII.
    SCOPED_TRACE(std::string(c.record, c.record + std::char_traits<char16_t>::length(c.record)));
    CFRec record(c.record);
    // The record has to be read before a value can be built from it, so a failed read ends the
    // test here.
    ASSERT_EQ(record.ReadRecord(), 1);
    CSettingsValue value(record);
    EXPECT_EQ(kxtest::Text(value.name_), c.name);
    EXPECT_EQ(kxtest::Text(value.value_), c.value);
    EXPECT_EQ(value.state_, 0);
    EXPECT_EQ(kxtest::Text(value.isSystem_), c.isSystem);
    EXPECT_EQ(value.hasValue_, c.hasValue);
  }
}

TEST(SettingsValueTest, CopyingCopiesAllFiveMembers) {
  CSettingsValue original(u"N1", u"V1", 7, u"Y", true);
  CSettingsValue copy(original);
  CSettingsValue assigned;
  assigned = original;
  for (const CSettingsValue* v : {&copy, &assigned}) {
    EXPECT_EQ(kxtest::Text(v->name_), u"N1");
    EXPECT_EQ(kxtest::Text(v->value_), u"V1");
    EXPECT_EQ(v->state_, 7);
    EXPECT_EQ(kxtest::Text(v->isSystem_), u"Y");
    EXPECT_TRUE(v->hasValue_);
  }
  // Writing to the copy must leave the original's text alone, even if the two share storage
  // underneath.
  copy.value_ = u"changed";
  EXPECT_EQ(kxtest::Text(original.value_), u"V1");
}

TEST(CategoryTest, MadeEmptyAndKeyedWithoutRegardToCase) {
  RefPtr<CCategory> category(new CCategory(u"Mail"));
  EXPECT_EQ(kxtest::Text(category->name_), u"Mail");
  EXPECT_TRUE(category->values_.empty());
  EXPECT_EQ(category->flags_, 0);

  // beta goes in before Alpha, so finding Alpha at begin() below shows that the order comes from
  // the key and not from insertion.
  category->values_[u"beta"] = CSettingsValue(u"beta", u"2", 0, u"N", true);
  category->values_[u"Alpha"] = CSettingsValue(u"Alpha", u"1", 0, u"N", true);
  // The lookup finds the entry made as beta and changes only its value text, so the size stays 2
  // and any spelling of the key then reads 3.
  category->values_[u"BETA"].value_ = u"3";  // the same entry
  ASSERT_EQ(category->values_.size(), 2u);
  EXPECT_EQ(kxtest::Text(category->values_.begin()->first), u"Alpha");
  EXPECT_EQ(kxtest::Text(category->values_.at(u"Beta").value_), u"3");
}

TEST(CategoryMapTest, KeyedWithoutRegardToCaseAndClearedCompletely) {
  CCategoryMap map;
  RefPtr<CCategory> kept(new CCategory(u"Kept"));
  map[u"Kept"] = kept;
  map[u"other"] = RefPtr<CCategory>(new CCategory(u"other"));
  // One reference is held by the local pointer and one by the map's entry.
  EXPECT_EQ(kept.RefCount(), 2);
  EXPECT_EQ(map.find(u"KEPT")->second.Get(), kept.Get());
  EXPECT_EQ(map.count(u"OTHER"), 1u);
  // Assigning under an existing key replaces the pointer and releases the old category: the map
  // stays at two entries while the count on kept falls from 2 to 1.
  map[u"KEPT"] = RefPtr<CCategory>(new CCategory(u"replacement"));  // the same key
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(kept.RefCount(), 1);

  // Puts kept back, so that Clear has a reference to give up. Without this line the count would
  // already be 1 and the check after Clear would prove nothing.
  map[u"Kept"] = kept;
  map.Clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(kept.RefCount(), 1);  // the map's reference is gone; the rest were freed with it
  map.Clear();                    // clearing an empty map is harmless
  EXPECT_TRUE(map.empty());
}

}  // namespace
