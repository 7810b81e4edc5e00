// The object-type descriptor: values stored in order, null names stored empty, the owner-check
// flag and the id kind only from the second form, the subtype-changeable flag derived.
#include <gtest/gtest.h>

#include "runtime/small_records/object_type_info.h"
#include "support/string_text.h"

namespace {

// All fields are non-zero, so a part left out of the copy would not match a zeroed one.
constexpr CLSID kClass = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(ObjectTypeInfoTest, StoresItsValues) {
  // One row has an empty subtype name and hasSubtype true, so the flag must come from the argument
  // and not from whether a name was given.
  struct Case {
    LONG type;
    const char16_t* table;
    const char16_t* attachment;
    LONG fetchRange;
    const char16_t* idField;
    const char16_t* versionField;
    LONG factoryKind;
    const char16_t* subtypeField;
    bool hasSubtype;
  } cases[] = {
      {1, u"BUG", u"BG_ATTACHMENT", 5, u"BG_BUG_ID", u"BG_VTS", 0, nullptr, false},
      {3, u"TEST", u"TS_ATTACHMENT", 6, u"TS_TEST_ID", u"TS_VTS", 3, u"TS_TYPE", true},
      {7, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, false},  // null names are empty
      {9, u"", u"", -1, u"", u"", 3, u"", true},
  };
  // A std::u16string cannot be built from a null pointer, so null is turned into the empty text
  // that the descriptor is expected to hold.
  auto text = [](const char16_t* t) { return std::u16string(t ? t : u""); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // This is the shorter form, with neither an owner check nor an id kind. That is why the
    // expectations below for ownerCheck_ and idKind_ are constants, false and VT_I4, for every
    // row.
    CObjectTypeInfo info(c.type, c.table, c.attachment, c.fetchRange, 3, kClass, c.idField, c.versionField, c.factoryKind,
                         c.subtypeField, c.hasSubtype);
    EXPECT_EQ(info.entityType_, c.type);
    EXPECT_EQ(kxtest::Text(info.tableName_), text(c.table));
    EXPECT_EQ(kxtest::Text(info.attachmentFieldName_), text(c.attachment));
    EXPECT_EQ(info.fetchRange_, c.fetchRange);
    EXPECT_EQ(info.level_, 3);
    EXPECT_EQ(info.clsid_, kClass);
    EXPECT_EQ(kxtest::Text(info.idFieldName_), text(c.idField));
    EXPECT_EQ(kxtest::Text(info.versionStampFieldName_), text(c.versionField));
    EXPECT_EQ(info.factoryKind_, c.factoryKind);
    EXPECT_EQ(kxtest::Text(info.subtypeFieldName_), text(c.subtypeField));
    EXPECT_EQ(info.hasSubtype_, c.hasSubtype);
    EXPECT_FALSE(info.ownerCheck_);
    EXPECT_EQ(info.idKind_, VT_I4);
    // A real subtype decides the fields, so only a type without one may change its subtype.
    EXPECT_EQ(info.subtypeChangeable_, !c.hasSubtype);
  }
}

// Both flag values are tried, so a constructor that ignored the argument would fail one round. The
// id kind is still VT_I4 when only the flag is given.
TEST(ObjectTypeInfoTest, TheSecondFormSetsTheOwnerCheckAndTheIdKind) {
  for (bool flag : {true, false}) {
    CObjectTypeInfo info(2, u"REQ", u"RQ_ATTACHMENT", 4, 3, kClass, u"RQ_REQ_ID", u"RQ_VTS", 3, nullptr, false, flag);
    EXPECT_EQ(info.ownerCheck_, flag);
    EXPECT_EQ(info.idKind_, VT_I4);
    EXPECT_EQ(kxtest::Text(info.tableName_), u"REQ");
    EXPECT_EQ(info.entityType_, 2);
  }
  // With the last argument given too, the id kind becomes VT_BSTR. The subtype flag is true here,
  // so subtypeChangeable_ must come out false in this form as well.
  CObjectTypeInfo text(200, u"EXT", nullptr, 30, 3, kClass, u"EX_ID", nullptr, 3, u"EX_TYPE", true, true, VT_BSTR);
  EXPECT_EQ(text.idKind_, VT_BSTR);
  EXPECT_TRUE(text.hasSubtype_);
  EXPECT_FALSE(text.subtypeChangeable_);
}

// The descriptor must own its names, because callers may pass buffers that change or go away. Had
// it kept the pointer, the name would read XYCLE after the write to the array.
TEST(ObjectTypeInfoTest, NamesAreCopiedNotBorrowed) {
  char16_t table[] = u"CYCLE";
  CObjectTypeInfo info(4, table, nullptr, 0, 3, kClass, nullptr, nullptr, 0, nullptr, false);
  table[0] = u'X';
  EXPECT_EQ(kxtest::Text(info.tableName_), u"CYCLE");
}

}  // namespace
