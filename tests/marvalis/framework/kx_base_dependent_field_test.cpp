// The dependent kind: the owner kept at run time, a new entity's owner fields, and the owner
// permission that gates every change of an entity whose type carries the owner check.
#include <gtest/gtest.h>

#include "connection/user_session.h"
#include "kinds_fixture.h"
#include "kx/codepage.h"
#include "support/error_text.h"

namespace kindtest {
namespace {

// The tests steer the permission double through permissions.modifyPermitted and read from
// permissions.modifyAsked which owner table and user group it was asked about.
class DependentTest : public KindsTest {};

TEST_F(DependentTest, ANewEntityKeepsItsOwnerAndTakesItsOwnerFields) {
  auto& criterion =
      Make<CriterionData>(u"TEST_CRITERIA", 0, true, {u"TCR_NAME", u"TCR_OWNER_ID", u"TCR_OWNER_TYPE"}, true);
  // The owner table has to be known before InitNewItem, which writes it into TCR_OWNER_TYPE next
  // to the key 44 in TCR_OWNER_ID.
  criterion.SetOwnerTableFromObject(u"REQ");
  // The owner fields are the system's setting, not a change the user makes: a user who may not
  // modify the owner still gets them.
  permissions.modifyPermitted = false;
  ASSERT_EQ(criterion.InitNewItem(_variant_t(44), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(criterion.OwnerTable(), CBstr(u"REQ"));
  EXPECT_EQ(criterion.OwnerTypeCode(), Global::GetObjectTypeManager().FindByTableName(u"REQ")->entityType_);
  EXPECT_EQ(Current(criterion, u"TCR_OWNER_ID"), u"44");
  EXPECT_EQ(Current(criterion, u"TCR_OWNER_TYPE"), u"REQ");
}

// An unknown table is no error: InitNewItem succeeds, the name is kept as given, and only the type
// code shows the failed lookup, as -1.
TEST_F(DependentTest, AnOwnerTableUnknownToTheRegistryHasNoTypeCode) {
  auto& criterion = Make<CriterionData>(u"TEST_CRITERIA", 6, false, {u"TCR_NAME"}, false);
  criterion.SetOwnerTableFromObject(u"NO_SUCH_TABLE");
  ASSERT_EQ(criterion.InitNewItem(_variant_t(), ServerLink()), S_OK);
  EXPECT_EQ(criterion.OwnerTable(), CBstr(u"NO_SUCH_TABLE"));
  EXPECT_EQ(criterion.OwnerTypeCode(), -1);
}

TEST_F(DependentTest, AChangeNeedsTheOwnersModifyRightOnlyWhereTheTypeCarriesTheOwnerCheck) {
  struct Case {
    const char* name;
    const char16_t* table;
    const char16_t* field;
    bool permitted;
    HRESULT expected;
    bool asked;
  } cases[] = {
      {"checked type, no group may modify the owner", u"TEST_CRITERIA", u"TCR_NAME", false,
       static_cast<HRESULT>(0x800417D4u), true},
      {"checked type, a group may modify the owner", u"TEST_CRITERIA", u"TCR_NAME", true, S_OK, true},
      {"unchecked type", u"DASHBOARD_PAGE_ITEMS", u"DPI_NAME", false, S_OK, false},
  };
  CKxUserSession* session = ServerLink().UserSession();
  ASSERT_NE(session, nullptr);
  // The permission question is expected to carry the session's own group, so the text is taken
  // from the session instead of being written out here.
  const std::u16string group(session->Group().GetString(), static_cast<size_t>(session->Group().GetLength()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is emptied for each case, so the size of 1 checked below covers this case's
    // InitNewItem and put_Field together: one change asks exactly one question.
    permissions.modifyAsked.clear();
    permissions.modifyPermitted = c.permitted;
    // The entity is virtual and its field is loaded empty. After a refused change the current
    // value must therefore still be "", while a permitted one leaves "Fast".
    auto& entity = Make<CriterionData>(c.table, 0, true, {c.field}, false);
    entity.SetOwnerTableFromObject(u"TEST");
    ASSERT_EQ(entity.InitNewItem(_variant_t(), ServerLink()), S_OK);
    EXPECT_EQ(entity.put_Field(c.field, _variant_t(u"Fast"), ItemOf(entity), ServerLink()), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
      EXPECT_EQ(Current(entity, c.field), u"");
    } else {
      EXPECT_EQ(Current(entity, c.field), u"Fast");
    }
    if (c.asked) {
      ASSERT_EQ(permissions.modifyAsked.size(), 1u);
      EXPECT_EQ(permissions.modifyAsked[0].first, u"TEST");
      EXPECT_EQ(permissions.modifyAsked[0].second, group);
    } else {
      EXPECT_TRUE(permissions.modifyAsked.empty());
    }
  }
}

// No owner table is set here. The change is refused with the same code as a missing permission,
// but the permission double is not consulted, because there is no owner to ask about.
// IsFieldEditable agrees with put_Field.
TEST_F(DependentTest, WithoutAKnownOwnerTableACheckedTypeRefusesChanges) {
  auto& criterion = Make<CriterionData>(u"TEST_CRITERIA", 0, true, {u"TCR_NAME"}, false);
  EXPECT_FALSE(criterion.IsFieldEditable(ServerLink()));
  EXPECT_EQ(criterion.put_Field(u"TCR_NAME", _variant_t(u"Fast"), ItemOf(criterion), ServerLink()),
            static_cast<HRESULT>(0x800417D4u));
  EXPECT_TRUE(permissions.modifyAsked.empty());
}

}  // namespace
}  // namespace kindtest
