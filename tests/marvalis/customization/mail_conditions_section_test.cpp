// The mail conditions: keys of name and type without regard to case, field conditions read and
// sent with "@", removal and revival, and a failed load that keeps the conditions.
#include <gtest/gtest.h>

#include "customization/mail_conditions_section.h"
#include "customization/section_maker.h"
#include "keyed_section_text.h"
#include "framework_lists.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"

namespace custtest {
namespace mail_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Every test starts from three loaded conditions: the field BG_STATUS, the user alice and the
// field alice. The two named alice are there to show that the type is part of the key.
class MailConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // object_ holds the reference, while section_ and conditions_ are plain pointers into the same
    // object and are valid only as long as object_ is.
    ASSERT_EQ(MakeCustomizationSection<CCustomizationMailConditions>(&object_, &section_), S_OK);
    // The cast is not checked at run time. It holds because the object was made from this very
    // class one line above; a change of one needs a change of the other.
    conditions_ = static_cast<CCustomizationMailConditions*>(section_);
    // In the section text a leading "@" in MC_USER marks a field condition, and a name without it
    // is a user's.
    ASSERT_EQ(Load(KeyedSectionText(u"mc-1", {u"MC_USER", u"MC_CONDITION"},
                                    {{u"@BG_STATUS", u"{BG_STATUS:Closed}"}, {u"alice", u"{BG_USER:alice}"},
                                     {u"@alice", u"{ALICE:1}"}})),
              S_OK);
  }
  // Loading again replaces what SetUp loaded, so a test can call this to try a second text on a
  // filled section.
  HRESULT Load(const std::u16string& text) { return section_->LoadSection(CBstr(text.c_str())); }
  // A section without changes also answers S_OK, with an empty text, so callers compare the text
  // and not the result.
  std::u16string Changes() {
    CBstr changes;
    EXPECT_EQ(section_->GetChangesText(changes), S_OK);
    return changes.GetString();
  }
  bool Changed() {
    bool changed = false;
    EXPECT_EQ(section_->IsSectionChanged(changed), S_OK);
    return changed;
  }
  std::u16string TextOf(ICustomizationMailCondition* condition) {
    OutBstr text;
    EXPECT_EQ(condition->get_ConditionText(&text), S_OK);
    return text.Text();
  }

  CComPtr<IUnknown> object_;
  CCustomizationSection* section_ = nullptr;
  CCustomizationMailConditions* conditions_ = nullptr;
};

TEST_F(MailConditionsTest, FieldAndUserConditionsAreKeyedApartWithoutRegardToCase) {
  CComPtr<ICustomizationMailCondition> field;
  // The lookup is in lower case, but the name comes back as it was loaded, without the "@" that
  // only the section text carries.
  ASSERT_EQ(conditions_->get_Condition(Bstr(u"bg_status"), FIELD_MAIL_CONDITION, &field), S_OK);
  OutBstr name;
  ASSERT_EQ(field->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"BG_STATUS");
  // Set to the other type first, so that a getter that writes nothing would fail the test.
  MAIL_CONDITIONS_TYPE type = USER_MAIL_CONDITION;
  ASSERT_EQ(field->get_ConditionType(&type), S_OK);
  EXPECT_EQ(type, FIELD_MAIL_CONDITION);
  EXPECT_EQ(TextOf(field), u"{BG_STATUS:Closed}");

  CComPtr<ICustomizationMailCondition> missing;
  // The name exists, but only as a field condition. Asking for it as a user condition is an error,
  // not S_FALSE, and leaves the out pointer null.
  EXPECT_EQ(conditions_->get_Condition(Bstr(u"BG_STATUS"), USER_MAIL_CONDITION, &missing),
            static_cast<HRESULT>(0x8004073A));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The mail condition for BG_STATUS does not exist");
  EXPECT_FALSE(missing);

  // "alice" the user and "alice" the field are two conditions.
  CComPtr<ICustomizationMailCondition> user, fieldAlice;
  ASSERT_EQ(conditions_->get_Condition(Bstr(u"ALICE"), USER_MAIL_CONDITION, &user), S_OK);
  ASSERT_EQ(conditions_->get_Condition(Bstr(u"alice"), FIELD_MAIL_CONDITION, &fieldAlice), S_OK);
  EXPECT_EQ(TextOf(user), u"{BG_USER:alice}");
  EXPECT_EQ(TextOf(fieldAlice), u"{ALICE:1}");
  CComPtr<IList> all;
  ASSERT_EQ(conditions_->get_Conditions(&all), S_OK);
  LONG count = 0;
  ASSERT_EQ(all->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Loading and reading do not count as changes; otherwise a section that was only looked at would
  // be sent back.
  EXPECT_FALSE(Changed());
  EXPECT_EQ(Changes(), u"");
}

TEST_F(MailConditionsTest, AddingChecksTheNameAndTheKey) {
  struct Case {
    const char16_t* name;
    MAIL_CONDITIONS_TYPE type;
    HRESULT result;
    const char16_t* description;
  };
  // A name of one blank is refused like an empty one. "Alice" collides with the loaded user
  // "alice" in spite of the capital, and "bob" is a free name, so there only the type can be the
  // cause.
  const Case cases[] = {
      {u" ", USER_MAIL_CONDITION, kxtest::kInvalidParam, u"Invalid name of mail condition. The name cannot be empty."},
      {u"", FIELD_MAIL_CONDITION, kxtest::kInvalidParam, u"Invalid name of mail condition. The name cannot be empty."},
      {u"Alice", USER_MAIL_CONDITION, kxtest::kGenError, u"Mail condition with the specified name already exists."},
      {u"bob", static_cast<MAIL_CONDITIONS_TYPE>(2), kxtest::kInvalidParam, u"Invalid condition type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.description)));
    CComPtr<ICustomizationMailCondition> added;
    EXPECT_EQ(conditions_->AddCondition(Bstr(c.name), c.type, Bstr(u"x"), &added), c.result);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    EXPECT_FALSE(added);
  }
  // A refused addition must leave no trace, or the changes text would hold a condition that the
  // caller was told does not exist.
  EXPECT_FALSE(Changed());

  CComPtr<ICustomizationMailCondition> added;
  ASSERT_EQ(conditions_->AddCondition(Bstr(u"BG_PRIORITY"), FIELD_MAIL_CONDITION, Bstr(u"{P:1}"), &added), S_OK);
  VARIANT_BOOL updated = VARIANT_FALSE;
  ASSERT_EQ(added->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_TRUE);
  EXPECT_TRUE(Changed());
  const auto records = ChangesRecords(Changes());
  ASSERT_EQ(records.size(), 1u);
  // Only the added condition is sent, not the three loaded ones. The name given without "@" gets
  // it back in MC_USER because its type is the field type.
  EXPECT_EQ(records[0], (kx::test::RecordItems{{u"MC_USER", u"@BG_PRIORITY"}, {u"MC_CONDITION", u"{P:1}"}}));
}

TEST_F(MailConditionsTest, ARemovedConditionStaysAndIsRevivedWithItsOldText) {
  ASSERT_EQ(conditions_->RemoveCondition(Bstr(u"BG_STATUS"), FIELD_MAIL_CONDITION), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  // A removed condition is only marked, so ConditionExist still answers true; a caller that needs
  // live conditions has to look at Deleted as well. The mark has to be kept for the changes text,
  // which reports the removal.
  ASSERT_EQ(conditions_->get_ConditionExist(Bstr(u"bg_status"), FIELD_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  ASSERT_EQ(conditions_->get_ConditionExist(Bstr(u"bg_status"), USER_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  auto records = ChangesRecords(Changes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], (kx::test::RecordItems{
                            {u"MC_USER", u"@BG_STATUS"}, {u"MC_CONDITION", u"{BG_STATUS:Closed}"}, {u"Deleted", u"Y"}}));
  // Removing an unknown name is an error and is not passed over silently.
  EXPECT_EQ(conditions_->RemoveCondition(Bstr(u"nobody"), USER_MAIL_CONDITION), static_cast<HRESULT>(0x8004073A));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The mail condition for nobody does not exist");

  CComPtr<ICustomizationMailCondition> revived;
  // Adding a live name fails, as with "Alice" above, but adding a removed one succeeds. It clears
  // the mark and ignores the text passed in: "new text" is not stored.
  ASSERT_EQ(conditions_->AddCondition(Bstr(u"Bg_Status"), FIELD_MAIL_CONDITION, Bstr(u"new text"), &revived), S_OK);
  CComPtr<ICustomizationMailCondition> held;
  ASSERT_EQ(conditions_->get_Condition(Bstr(u"BG_STATUS"), FIELD_MAIL_CONDITION, &held), S_OK);
  // It is the same object and not a copy, so pointers handed out before the removal show the
  // revived condition.
  EXPECT_EQ(revived.p, held.p);
  EXPECT_EQ(TextOf(revived), u"{BG_STATUS:Closed}");
  VARIANT_BOOL deleted = VARIANT_TRUE;
  ASSERT_EQ(revived->get_Deleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  records = ChangesRecords(Changes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(ItemValue(records[0], u"Deleted"), u"<none>");
}

TEST_F(MailConditionsTest, AFailedLoadKeepsTheConditionsAndAnEmptyDataLeavesNone) {
  // The text holds no record at all, which is an error, unlike the text with a digest and no
  // conditions loaded further down.
  EXPECT_EQ(Load(u"no record"), kxtest::kUnexpected);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(conditions_->get_ConditionExist(Bstr(u"alice"), USER_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  // The digest stays with the conditions it belongs to; taking a new one after a failed load would
  // make old data look current.
  EXPECT_EQ(section_->DigestHolder(u"MailConditions")->GetDigest(), CBstr(u"mc-1"));

  // No columns and no rows is a valid load: it removes all conditions and takes the new digest.
  ASSERT_EQ(Load(KeyedSectionText(u"mc-2", {}, {})), S_OK);
  ASSERT_EQ(conditions_->get_ConditionExist(Bstr(u"alice"), USER_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // The digest holder is found by the section's name in any letter case.
  EXPECT_EQ(section_->DigestHolder(u"mailconditions")->GetDigest(), CBstr(u"mc-2"));
}

TEST_F(MailConditionsTest, ANewLinkKeepsTheConditions) {
  // The new link is an empty pointer, and changing it must not clear what has already been loaded.
  section_->SetSectionLink(CRemApiLinkXPtr(), CBstr(u"h@@d@@p"));
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(conditions_->get_ConditionExist(Bstr(u"alice"), USER_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
}

}  // namespace mail_test
}  // namespace custtest
