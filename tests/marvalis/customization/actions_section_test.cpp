// The actions section on its own: reading its section text, finding actions by name, and the masks
// of one action changed and read through group ids (names and lists need the customization and
// are tested with the real root).
#include "customization/actions_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/list.h"
#include "support/marvalis/groups_actions_text.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"

namespace {

using kxtest::ActionRow;
using kxtest::TakeErrorDescription;

using kxtest::kGenError;
using kxtest::kUnexpected;

// After the name come the grant mask, the owner-only mask, the audit flag, the owned table and the
// template flag. Masks are hexadecimal and count groups from the left: "8" is binary 1000 and
// means group 0, "4" is 0100 and means group 1. "-" as the owner-only mask marks an action that is
// not owner-sensitive.
const std::vector<ActionRow> kActionRows = {
    {u"ac_x", u"8", u"4", u"Y", u"-", u"N"},              // group 0 full, group 1 owner-only
    {u"ac_plain", u"0", u"-", u"y", u"", u"Y"},           // not owner-sensitive
    {u"ac_delete_bug", u"", u"0", u"N", u"BUG", u"N"},    // owner-sensitive, with an owned table
    {u"ac_modify", u"0", u"0", u"", u"-", u"n"},           // owner-sensitive, no owned table
};

// A VT_I4 holds no memory of its own, so the result can be passed by value and dropped without
// VariantClear.
VARIANT Id(LONG id) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = id;
  return value;
}

class ActionsSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the section exists, so that the lists it makes later come from the framework's
    // list maker.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComObject<CCustomizationActions>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationActions>::CreateInstance(&made), S_OK);
    // As in ATL, CreateInstance hands out the object without a reference. This assignment takes
    // the first one, and the smart pointer then keeps the object alive.
    actions_ = made;
    ASSERT_EQ(actions_->ParseSectionText(kxtest::ActionsSectionText(u"a1", kActionRows).c_str()), S_OK);
  }

  CComPtr<ICustomizationAction4> Action(const std::u16string& name) {
    CComPtr<ICustomizationAction> action;
    EXPECT_EQ(actions_->get_Action(kxtest::Bstr(name), &action), S_OK);
    CComPtr<ICustomizationAction4> latest;
    // EXPECT does not stop the test, so the check keeps a failed lookup from calling through a
    // null pointer. The caller then gets null.
    if (action) { EXPECT_EQ(action.QueryInterface(&latest), S_OK); }
    return latest;
  }
  static VARIANT_BOOL Permitted(ICustomizationAction* action, LONG group) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returns S_OK without
    // writing its result is noticed.
    VARIANT_BOOL permitted = 2;
    EXPECT_EQ(action->get_IsGroupPermited(Id(group), &permitted), S_OK);
    return permitted;
  }
  static LONG Type(ICustomizationAction3* action, const std::u16string& mask) {
    LONG type = -1;
    EXPECT_EQ(action->get_ActionPermissionType(kxtest::Bstr(mask), &type), S_OK);
    return type;
  }
  static VARIANT_BOOL Updated(ICustomizationAction* action) {
    VARIANT_BOOL updated = 2;
    EXPECT_EQ(action->get_Updated(&updated), S_OK);
    return updated;
  }
  std::vector<std::u16string> Names() {
    CComPtr<IList> list;
    EXPECT_EQ(actions_->get_Actions(&list), S_OK);
    std::vector<std::u16string> names;
    LONG count = 0;
    if (list) list->get_Count(&count);
    // The list counts from 1, so the last index is count itself.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<ICustomizationAction> action;
      if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(KxIidOf<ICustomizationAction>(), reinterpret_cast<void**>(&action));
      BSTR name = nullptr;
      if (action) action->get_Name(&name);
      // An item that is no action still adds an entry, the kNull text, so the number of names
      // equals the number of items and a wrong item shows up in the comparison.
      names.push_back(kxtest::TakeText(name, kxtest::kNull));
    }
    return names;
  }

  // Members are destroyed in reverse order, so the section is released while the seam guards still
  // exist. Keep seams_ declared first.
  kxtest::SeamGuards seams_;
  CComPtr<CComObject<CCustomizationActions>> actions_;
};

TEST_F(ActionsSectionTest, ReadsTheRowsAndFindsActionsInAnyCase) {
  // The list is sorted by name and does not follow the rows: ac_x is the first row and the last
  // name.
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"ac_delete_bug", u"ac_modify", u"ac_plain", u"ac_x"}));
  EXPECT_EQ(actions_->GetDigest(), CBstr(u"a1"));
  CComPtr<ICustomizationAction4> x = Action(u"AC_X");
  ASSERT_TRUE(x);
  BSTR name = nullptr;
  ASSERT_EQ(x->get_Name(&name), S_OK);
  // The lookup ignores letter case, but the action reports the name as its row spelled it.
  EXPECT_EQ(kxtest::TakeText(name), u"ac_x");

  CComPtr<ICustomizationAction> missing;
  EXPECT_EQ(actions_->get_Action(kxtest::Bstr(u"ac_none"), &missing), kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"The specified action does not exist.");
  // After a failed lookup the output pointer stays null, so there is nothing to release.
  EXPECT_FALSE(missing);
  // Neither reading the section nor looking actions up may count as an update.
  EXPECT_FALSE(actions_->IsAnyActionUpdated());
}

TEST_F(ActionsSectionTest, FlagsOfTheRows) {
  struct Case {
    std::u16string action;
    VARIANT_BOOL audit, isTemplate;
  };
  // Only "Y" itself audits; a template flag begins with 'Y' or 'y'.
  for (const Case& c : {Case{u"ac_x", VARIANT_TRUE, VARIANT_FALSE}, Case{u"ac_plain", VARIANT_FALSE, VARIANT_TRUE},
                        Case{u"ac_delete_bug", VARIANT_FALSE, VARIANT_FALSE}, Case{u"ac_modify", VARIANT_FALSE, VARIANT_FALSE}}) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(c.action)));
    CComPtr<ICustomizationAction4> action = Action(c.action);
    VARIANT_BOOL flag = 2;
    ASSERT_EQ(action->get_AuditAction(&flag), S_OK);
    EXPECT_EQ(flag, c.audit);
    ASSERT_EQ(action->get_IsTemplate(&flag), S_OK);
    EXPECT_EQ(flag, c.isTemplate);
    ASSERT_EQ(action->get_IsOwnerGroup(Id(0), &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
  }
  CComPtr<ICustomizationAction4> plain = Action(u"ac_plain");
  // Setting the audit flag marks the action as updated, just as a change of its groups does.
  ASSERT_EQ(plain->put_AuditAction(VARIANT_TRUE), S_OK);
  VARIANT_BOOL audit = VARIANT_FALSE;
  ASSERT_EQ(plain->get_AuditAction(&audit), S_OK);
  EXPECT_EQ(audit, VARIANT_TRUE);
  EXPECT_EQ(Updated(plain), VARIANT_TRUE);
  CComPtr<IDispatch> owner;
  // An action without an owner group is no error: the call succeeds and the object is null.
  EXPECT_EQ(plain->get_OwnerGroup(&owner), S_OK);
  EXPECT_FALSE(owner);
}

TEST_F(ActionsSectionTest, PermissionTypeByTheMasks) {
  CComPtr<ICustomizationAction4> x = Action(u"ac_x");
  struct Case {
    std::u16string mask;
    LONG type;
  };
  // The action grants to group 0 and gives group 1 owner-only rights. "C" is binary 1100, a user
  // in both groups: the full grant wins, so it has to be tested before the owner-only mask. "2"
  // means group 2, which is in neither mask.
  for (const Case& c : {Case{u"8", FULL_PERMISSION}, Case{u"C", FULL_PERMISSION}, Case{u"4", BY_OWNER_ONLY_PERMISSION},
                        Case{u"2", NO_PERMISSION}, Case{u"0", NO_PERMISSION}, Case{u"", NO_PERMISSION}}) {
    EXPECT_EQ(Type(x, c.mask), c.type) << kxtest::Utf8(kxtest::Bstr(c.mask));
  }
  EXPECT_EQ(Permitted(x, 0), VARIANT_TRUE);
  // Owner-only counts as permitted here; the permission type is what tells the two kinds apart.
  EXPECT_EQ(Permitted(x, 1), VARIANT_TRUE);
  EXPECT_EQ(Permitted(x, 2), VARIANT_FALSE);
  // An id too large for a mask gives a plain "no" and not an error, as Permitted also expects
  // S_OK.
  EXPECT_EQ(Permitted(x, 600), VARIANT_FALSE);
}

TEST_F(ActionsSectionTest, AddGroupGrantsOnceAndMovesAnOwnerOnlyGroup) {
  CComPtr<ICustomizationAction4> x = Action(u"ac_x");
  // Group 0 is granted already: nothing changes, not even the updated flag.
  ASSERT_EQ(x->AddGroup(Id(0)), S_OK);
  EXPECT_EQ(Updated(x), VARIANT_FALSE);
  // Group 1 was owner-only: now it is granted fully and no longer owner-only.
  ASSERT_EQ(x->AddGroup(Id(1)), S_OK);
  EXPECT_EQ(Updated(x), VARIANT_TRUE);
  // The grant mask is now "C" and the owner-only mask empty, so group 1 alone is enough for full
  // permission.
  EXPECT_EQ(Type(x, u"4"), FULL_PERMISSION);
  EXPECT_EQ(Type(x, u"C"), FULL_PERMISSION);
  ASSERT_EQ(x->RemoveGroup(Id(0)), S_OK);
  // Removing group 0 leaves "4" in the grant mask; "8" shares no bit with it any more.
  EXPECT_EQ(Type(x, u"8"), NO_PERMISSION);
  EXPECT_TRUE(actions_->IsAnyActionUpdated());
}

TEST_F(ActionsSectionTest, RemoveGroupClearsBothMasksAndMarksOnlyAChange) {
  CComPtr<ICustomizationAction4> x = Action(u"ac_x");
  // Group 5 is in neither mask, so the call succeeds without marking a change.
  ASSERT_EQ(x->RemoveGroup(Id(5)), S_OK);
  EXPECT_EQ(Updated(x), VARIANT_FALSE);
  // Group 1 stands in the owner-only mask, not in the grant mask, so this shows that RemoveGroup
  // clears that one as well.
  ASSERT_EQ(x->RemoveGroup(Id(1)), S_OK);
  EXPECT_EQ(Updated(x), VARIANT_TRUE);
  EXPECT_EQ(Permitted(x, 1), VARIANT_FALSE);
  EXPECT_EQ(Permitted(x, 0), VARIANT_TRUE);
}

TEST_F(ActionsSectionTest, OwnerOnlyFollowsTheOwnerSensitiveRule) {
  // "-": not owner-sensitive, nothing changes.
  CComPtr<ICustomizationAction4> plain = Action(u"ac_plain");
  // The call returns S_OK although it does nothing, so a caller cannot learn from the result that
  // the action takes no owner-only groups.
  ASSERT_EQ(plain->AddGroupAsOwnerOnly(Id(2)), S_OK);
  EXPECT_EQ(Updated(plain), VARIANT_FALSE);
  EXPECT_EQ(Permitted(plain, 2), VARIANT_FALSE);
  // Owner-sensitive without an owned table: the group moves from the grant mask to owner-only.
  CComPtr<ICustomizationAction4> modify = Action(u"ac_modify");
  ASSERT_EQ(modify->AddGroup(Id(2)), S_OK);
  // Resets the mark left by AddGroup, so that the next check sees just the effect of the move to
  // owner-only.
  ASSERT_EQ(modify->put_Updated(VARIANT_FALSE), S_OK);
  ASSERT_EQ(modify->AddGroupAsOwnerOnly(Id(2)), S_OK);
  EXPECT_EQ(Updated(modify), VARIANT_TRUE);
  // The type would be full if the group's bit had stayed in the grant mask as well.
  EXPECT_EQ(Type(modify, u"2"), BY_OWNER_ONLY_PERMISSION);
  ASSERT_EQ(modify->put_Updated(VARIANT_FALSE), S_OK);
  ASSERT_EQ(modify->AddGroupAsOwnerOnly(Id(2)), S_OK);
  EXPECT_EQ(Updated(modify), VARIANT_FALSE);
}

TEST_F(ActionsSectionTest, AGroupWithoutAMaskBitIsRefusedAndReadsAsNotPermitted) {
  CComPtr<ICustomizationAction4> modify = Action(u"ac_modify");
  using Member = HRESULT (ICustomizationAction4::*)(VARIANT);
  // The casts give the three members one common pointer type, whichever interface of the chain
  // declares them.
  for (Member member : {static_cast<Member>(&ICustomizationAction4::AddGroup),
                        static_cast<Member>(&ICustomizationAction4::RemoveGroup),
                        static_cast<Member>(&ICustomizationAction4::AddGroupAsOwnerOnly)}) {
    // One id lies below zero and one above what a mask can hold; both must be refused before a bit
    // is touched.
    for (LONG id : {-12L, 512L}) {
      EXPECT_EQ((modify.p->*member)(Id(id)), kGenError);
      EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
    }
  }
  EXPECT_EQ(Updated(modify), VARIANT_FALSE);
  // The mask names 32 groups at once. No permission for it shows that the refused calls set no bit
  // among them.
  EXPECT_EQ(Type(modify, u"FFFFFFFF"), NO_PERMISSION);
  EXPECT_EQ(Permitted(modify, -12), VARIANT_FALSE);
}

TEST_F(ActionsSectionTest, AFailedParseLeavesTheActionsLoadedBefore) {
  // The outer record is complete, but its DATA ends in the middle of an inner record. The new
  // digest "a9" can be read before the fault is met, and still must not replace "a1".
  const std::u16string broken = kx::test::WriteWithCFRec({{u"DIGEST", u"a9"}, {u"DATA", u"{\r\nAC_ACTION_NAME:"}});
  EXPECT_TRUE(FAILED(actions_->ParseSectionText(broken.c_str())));
  EXPECT_EQ(actions_->ParseSectionText(u""), kUnexpected);
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_EQ(Names().size(), 4u);
  EXPECT_EQ(actions_->GetDigest(), CBstr(u"a1"));
  // A repeated name keeps the later row; an empty DATA leaves no actions.
  ASSERT_EQ(actions_->ParseSectionText(kxtest::ActionsSectionText(
                                           u"a2", {{u"ac_y", u"8", u"-", u"", u"", u""}, {u"AC_Y", u"4", u"-", u"", u"", u""}})
                                           .c_str()),
            S_OK);
  // Names that differ just in letter case are one action: the later row replaces the earlier one,
  // with its spelling and its mask "4".
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"AC_Y"});
  EXPECT_EQ(Type(Action(u"ac_y"), u"4"), FULL_PERMISSION);
  ASSERT_EQ(actions_->ParseSectionText(kx::test::WriteWithCFRec({{u"DIGEST", u"a3"}, {u"DATA", u""}}).c_str()), S_OK);
  EXPECT_TRUE(Names().empty());
}

TEST_F(ActionsSectionTest, ChangesTextWithoutUpdatesIsEmpty) {
  BSTR text = nullptr;
  // With nothing updated the call still succeeds and gives an empty string; kNull would show up if
  // it gave a null one.
  ASSERT_EQ(actions_->GetChangesText(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text, kxtest::kNull), u"");
  EXPECT_EQ(actions_->GetChangesText(nullptr), E_NOTIMPL);
}

}  // namespace
