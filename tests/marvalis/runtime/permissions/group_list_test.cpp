// Group ids from VARIANTs, masks as group lists and back, over a fake customization.
#include <gtest/gtest.h>

#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/permissions/group_list.h"
#include "support/error_codes.h"
#include "support/marvalis/framework_fakes.h"
#include "support/marvalis/groups_double.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace {

// Stands in for the plain list maker that MaskToGroupList uses for its result. The caller receives
// a reference to a new list on each call.
HRESULT MakeFakeList(IList** list) {
  *list = kxtest::Hand<IList>(fakes::MakeFake<fakes::List>());
  return S_OK;
}

class GroupListTest : public ::testing::Test {
 protected:
  // The ids cover different digits of a mask: 0 and 3 share the first digit, 9 falls in the third
  // and 200 in the fifty-first. Ids such as 5 and 7 are missing on purpose.
  void SetUp() override {
    seams_.Install(&Global::SetPlainListMaker, &MakeFakeList);
    groups_ = fakes::MakeFake<kxtest::GroupsDouble>();
    groups_->Add(0, u"Admins");
    groups_->Add(3, u"Viewers");
    groups_->Add(9, u"Testers");
    groups_->Add(200, u"Far");
    auto customization = fakes::MakeFake<fakes::Customization>();
    customization->groups = groups_;
    customization_ = customization;
  }

  // A list of group objects with these ids.
  CComPtr<IList> GroupObjects(std::initializer_list<LONG> ids) {
    CComPtr<IList> list;
    auto items = fakes::MakeFake<fakes::List>();
    // list and items refer to the same object, so the groups pushed below are visible through the
    // interface that is returned. The ids need not exist in the customization.
    list = items;
    for (LONG id : ids) {
      auto group = kxtest::MakeGroupDouble(id);
      items->items.push_back(fakes::DispatchValue(group));
    }
    return list;
  }

  kxtest::SeamGuards seams_;
  // Kept under its concrete type so that tests can make the lookup fail, add groups and read which
  // ids were asked for; customization_ refers to this same object.
  CComPtr<kxtest::GroupsDouble> groups_;
  CComPtr<ICustomization> customization_;
};

// A group may be given as a 16-bit or 32-bit integer, a name or a group object, directly or by
// reference, also through a reference to another variant. VT_INT is refused although it holds an
// integer too.
TEST_F(GroupListTest, GroupIdFromVariantKinds) {
  CComPtr<ICustomizationUsersGroup> group;
  group = kxtest::MakeGroupDouble(9);
  CComPtr<IProjectProperties> notGroup;
  notGroup = fakes::MakeFake<fakes::Plain>();
  LONG number = 5;
  SHORT small = 6;
  BSTR name = SysAllocString(u"Viewers");
  IDispatch* groupDispatch = group;
  INT plainInt = 4;
  _variant_t held(7);
  _variant_t heldName(u"Testers");

  // The variant only points at its target, so the local variables above must outlive the loop.
  auto byRef = [](VARTYPE vt, void* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | vt;
    v.byref = target;
    return v;
  };
  struct Case {
    // Held as a plain VARIANT, which frees nothing by itself. Detach hands the string or object to
    // the row, and VariantClear in the loop releases it.
    VARIANT value;
    HRESULT expected;
    LONG id;
  } cases[] = {
      {_variant_t(12), S_OK, 12},
      {_variant_t(static_cast<short>(3)), S_OK, 3},
      {_variant_t(u"Testers").Detach(), S_OK, 9},
      {fakes::DispatchValue(group).Detach(), S_OK, 9},
      {byRef(VT_I4, &number), S_OK, 5},
      {byRef(VT_I2, &small), S_OK, 6},
      {byRef(VT_BSTR, &name), S_OK, 3},
      {byRef(VT_DISPATCH, &groupDispatch), S_OK, 9},
      {byRef(VT_VARIANT, &held), S_OK, 7},
      {byRef(VT_VARIANT, &heldName), S_OK, 9},
      {byRef(VT_INT, &plainInt), E_INVALIDARG, -1},  // unwrapped, but not a group number
      {_variant_t(4, VT_INT).Detach(), E_INVALIDARG, -1},
      {_variant_t(1.5).Detach(), E_INVALIDARG, -1},
      {_variant_t().Detach(), E_INVALIDARG, -1},
      {fakes::DispatchValue(notGroup).Detach(), E_INVALIDARG, -1},
      {_variant_t(u"Nobody").Detach(), kxtest::kGroupNotFound, -1},  // the lookup's own failure
      {byRef(VT_I4, nullptr), E_INVALIDARG, -1},
  };
  int index = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(index++);
    // -1 is a marker: a failed conversion must leave the output as it was.
    LONG id = -1;
    EXPECT_EQ(Global::GroupIdFromVariant(c.value, customization_, id), c.expected);
    EXPECT_EQ(id, c.id);
    VariantClear(&c.value);
  }
  // VariantClear does not free what a by-reference variant points to, so the string is still valid
  // here and is freed separately.
  SysFreeString(name);
}

TEST_F(GroupListTest, MaskToGroupListGivesExistingGroupsInOrder) {
  CComPtr<IList> list;
  // Digit 9 is binary 1001, groups 0 and 3; digit 4 is 0100 in the second place, group 4 + 1 = 5.
  ASSERT_EQ(Global::MaskToGroupList(u"94", customization_, &list), S_OK);  // groups 0, 3, 5
  ASSERT_TRUE(list);
  LONG count = 0;
  list->get_Count(&count);
  ASSERT_EQ(count, 2);  // group 5 does not exist
  LONG expected[] = {0, 3};
  // List positions start at 1, hence the i - 1 for the expected array.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<ICustomizationUsersGroup> group;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<ICustomizationUsersGroup>(), reinterpret_cast<void**>(&group)), S_OK);
    LONG id = -1;
    group->get_ID(&id);
    EXPECT_EQ(id, expected[i - 1]);
  }
  // Only groups whose bit is set are looked up, in ascending order, and a missing one is skipped
  // without failing the call.
  EXPECT_EQ(groups_->idsAsked, (std::vector<LONG>{0, 3, 5}));
  EXPECT_EQ(Global::MaskToGroupList(u"8", customization_, nullptr), E_POINTER);
}

TEST_F(GroupListTest, MaskToGroupListWithoutAListMakerFailsClearly) {
  Global::SetPlainListMaker(nullptr);
  CComPtr<IList> list;
  EXPECT_EQ(Global::MaskToGroupList(u"8", customization_, &list), E_NOTIMPL);
  EXPECT_FALSE(list);
}

// Each id sets the bit 8 >> (id % 4) in digit id / 4. Id 9 gives digit 2 and bit 4, so "004"; ids
// 3, 0 and 7 give 1 + 8 = 9 and then 1, so "91", whatever their order.
TEST_F(GroupListTest, GroupListToMask) {
  struct Case {
    CComPtr<IList> list;
    const char16_t* mask;
  } cases[] = {
      {GroupObjects({0}), u"8"},
      {GroupObjects({9}), u"004"},
      {GroupObjects({9, 9, 9}), u"004"},  // repetitions set the bit once
      {GroupObjects({3, 0, 7}), u"91"},
      {GroupObjects({}), u"0"},
      {GroupObjects({511}), nullptr},
  };
  for (auto& c : cases) {
    // Filled beforehand to show that the result replaces the old text rather than being appended
    // to it.
    CBstr mask(u"old");
    ASSERT_EQ(Global::GroupListToMask(c.list, mask), S_OK);
    if (c.mask) {
      EXPECT_EQ(kxtest::Text(mask), c.mask);
    } else {
      // Id 511 is the last bit of digit 127, so the mask needs all 128 digits and ends in "1".
      EXPECT_EQ(mask.GetLength(), 128);
      EXPECT_EQ(mask[127], u'1');
    }
  }
}

TEST_F(GroupListTest, GroupListToMaskRefusesWhatItCannotHold) {
  CComPtr<IList> withText;
  auto items = fakes::MakeFake<fakes::List>();
  withText = items;
  // A plain number is not a group object, so the list is refused even though 5 would be a possible
  // id.
  items->items.push_back(_variant_t(5));
  // One bad entry refuses the whole list: in {1, 100000} the valid group 1 does not reach the
  // mask, which keeps its old text.
  struct Case {
    CComPtr<IList> list;
  } cases[] = {{GroupObjects({512})}, {GroupObjects({-1})}, {GroupObjects({1, 100000})}, {withText}};
  for (auto& c : cases) {
    CBstr mask(u"old");
    EXPECT_EQ(Global::GroupListToMask(c.list, mask), E_INVALIDARG);
    EXPECT_EQ(kxtest::Text(mask), u"old");
  }
  CBstr mask;
  EXPECT_EQ(Global::GroupListToMask(nullptr, mask), E_INVALIDARG);
}

TEST_F(GroupListTest, AllGroupsMask) {
  CBstr mask;
  EXPECT_EQ(Global::AllGroupsMask(customization_, mask), S_OK);
  // Groups 0, 3, 9 and 200.
  EXPECT_EQ(mask.GetLength(), 51);
  EXPECT_EQ(kxtest::Text(mask).substr(0, 3), u"904");
  EXPECT_EQ(mask[50], u'8');

  // Unreachable groups: "0".
  groups_->groupsResult = E_FAIL;
  // Groups that cannot be reached are not reported as an error: the call succeeds with the mask
  // "0", as it does for a customization without groups and for a null one.
  EXPECT_EQ(Global::AllGroupsMask(customization_, mask), S_OK);
  EXPECT_EQ(kxtest::Text(mask), u"0");
  CComPtr<ICustomization> none;
  none = fakes::MakeFake<fakes::Customization>();
  EXPECT_EQ(Global::AllGroupsMask(none, mask), S_OK);
  EXPECT_EQ(kxtest::Text(mask), u"0");
  EXPECT_EQ(Global::AllGroupsMask(nullptr, mask), S_OK);
  EXPECT_EQ(kxtest::Text(mask), u"0");

  // A group the mask cannot hold: the failure is returned, the mask is no error number.
  groups_->groupsResult = S_OK;
  groups_->Add(4096, u"Huge");
  EXPECT_EQ(Global::AllGroupsMask(customization_, mask), E_INVALIDARG);
  EXPECT_EQ(kxtest::Text(mask), u"0");
}

}  // namespace
