// The group resolution the sections share: a group argument to its id, and the rule for the ids
// that have no bit in a mask (a group not yet committed, one beyond the masks' room).
#include "customization/group_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "section_root_doubles.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/error_codes.h"

namespace {

using kxtest::TakeErrorDescription;

using kxtest::kGenError;
using kxtest::kInvalidParam;
using kxtest::kNotInitialized;
using kxtest::kUnexpected;
// The refusal shared by the cases in which a group resolves properly but its id has no bit in a
// mask.
const char16_t kNoMaskBitText[] = u"The parameter value is not in the predefined value set.";

// A root double with just a groups section. Ids 0 and 2 have mask bits, -12 has none, which covers
// both sides of the rule.
class GroupResolutionTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = kxtest::MakeFake<sections_test::RootCom>();
    root_->groups = kxtest::MakeFake<kxtest::GroupsDouble>();
    root_->groups->Add(0, u"KxAdmin");
    root_->groups->Add(2, u"QATester");
    root_->groups->Add(-12, u"Made today");  // AddGroup's id until the commit
  }
  ICustomization* Customization() { return root_; }
  _variant_t GroupObject(LONG id) {
    // The cast goes through the group interface first, to name which IDispatch of the double is
    // meant. An id that was not added makes at() throw.
    return _variant_t(static_cast<IDispatch*>(static_cast<ICustomizationUsersGroup*>(root_->groups->groups.at(id))));
  }

  CComPtr<sections_test::RootCom> root_;
};

TEST_F(GroupResolutionTest, ResolvesNumbersNamesAndObjectsAndKeepsNegativeIds) {
  const _variant_t shortTwo(static_cast<short>(2));
  // Must outlive the cases: the by-reference variant, and the copy of it in the table, hold only a
  // pointer to this one.
  _variant_t byName(u"qatester");
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_VARIANT | VT_BYREF;
  byReference.pvarVal = &byName;
  struct Case {
    const char* name;
    _variant_t group;
    LONG id;
  };
  // A number is taken as it is and not looked up: 5 and -3 are no groups of the root, yet both
  // resolve. Names and objects yield the id of a group that exists, -12 included. Whether an id
  // has a mask bit is not this function's concern.
  const Case cases[] = {
      {"number", _variant_t(static_cast<LONG>(5)), 5},     {"short", shortTwo, 2},
      {"name without case", byName, 2},                     {"object", GroupObject(0), 0},
      {"by reference", _variant_t(byReference), 2},                     {"new group by name", _variant_t(u"MADE TODAY"), -12},
      {"new group object", GroupObject(-12), -12},          {"negative number", _variant_t(static_cast<LONG>(-3)), -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the cases expects 99, so an id that was not written shows.
    LONG id = 99;
    ASSERT_EQ(Global::ResolveGroupId(c.group, Customization(), id), S_OK);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(GroupResolutionTest, AGroupThatCannotBeResolvedSaysWhy) {
  struct Case {
    const char* name;
    _variant_t group;
    bool withCustomization;
    bool withGroups;
    HRESULT hr;
    std::u16string text;
  };
  // A double is not read as a number, although group 2 exists. A name needs the customization for
  // its lookup. Without one the group counts as not found, while a root without its groups section
  // gives a code and text of its own.
  const Case cases[] = {
      {"unknown name", _variant_t(u"Nobody"), true, true, kInvalidParam, u"Failed to find user group."},
      {"a double", _variant_t(2.0), true, true, kInvalidParam, u"Failed to find user group."},
      {"a name without customization", _variant_t(u"QATester"), false, true, kInvalidParam,
       u"Failed to find user group."},
      {"a name while the groups section is missing", _variant_t(u"QATester"), true, false, kNotInitialized,
       u"Users groups are not initialized."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the groups away for good, since no later row restores them. A case with withGroups
    // false therefore has to be the last.
    if (!c.withGroups) root_->groups.Release();
    LONG id = 77;
    // On failure the caller's id must stay untouched, so 77 is expected after both calls.
    EXPECT_EQ(Global::ResolveGroupId(c.group, c.withCustomization ? Customization() : nullptr, id), c.hr);
    EXPECT_EQ(TakeErrorDescription(), c.text);
    EXPECT_EQ(id, 77);
    // The mask variant passes on the code of a failed resolution and does not replace it with the
    // refusal for groups without a bit.
    EXPECT_EQ(Global::ResolveGroupForMaskWrite(c.group, c.withCustomization ? Customization() : nullptr, id), c.hr);
    EXPECT_EQ(id, 77);
  }
}

TEST_F(GroupResolutionTest, AMaskWriteRefusesAGroupWithoutBitBeforeAnyMaskFunction) {
  // The same uncommitted group by name and as an object, then the ids just outside the range on
  // both sides. Each of them resolves with ResolveGroupId; it is the mask check that refuses them.
  const std::vector<_variant_t> refused = {_variant_t(u"Made today"), GroupObject(-12),
                                        _variant_t(static_cast<LONG>(-1)), _variant_t(static_cast<LONG>(512))};
  for (const _variant_t& group : refused) {
    LONG id = 77;
    EXPECT_EQ(Global::ResolveGroupForMaskWrite(group, Customization(), id), kGenError);
    EXPECT_EQ(TakeErrorDescription(), kNoMaskBitText);
    EXPECT_EQ(id, 77);
  }
  LONG id = 77;
  ASSERT_EQ(Global::ResolveGroupForMaskWrite(_variant_t(u"KxAdmin"), Customization(), id), S_OK);
  EXPECT_EQ(id, 0);
  // 511 is the last id with a bit. It need not be a group of the root, since numbers are not
  // looked up.
  ASSERT_EQ(Global::ResolveGroupForMaskWrite(_variant_t(static_cast<LONG>(511)), Customization(), id), S_OK);
  EXPECT_EQ(id, 511);
}

TEST(GroupMaskBits, WritesChangeOnlyAValidMaskForAGroupWithABit) {
  struct Case {
    const char16_t* mask;
    LONG group;
    bool member;
    HRESULT hr;
    bool changed;
    const char16_t* after;
  };
  // Each hex digit holds four groups, the lowest in its highest bit. Group 9 is in digit 9 / 4 = 2
  // at bit 8 >> 1 = 4, so "0" becomes "004". Taking it out of "804" leaves "800", which is
  // shortened to "8". A bad digit such as Z fails the write and leaves the text as it was.
  const Case cases[] = {
      {u"0", 9, true, S_OK, true, u"004"},
      {u"", 0, true, S_OK, true, u"8"},            // an empty mask is "0"
      {u"8", 0, true, S_OK, false, u"8"},          // already a member
      {u"804", 9, false, S_OK, true, u"8"},        // trailing zeros go
      {u"8", 5, false, S_OK, false, u"8"},         // already out
      {u"F", -12, true, kGenError, false, u"F"},  // not yet committed
      {u"F", -1, false, kGenError, false, u"F"},
      {u"F", 512, true, kGenError, false, u"F"},  // beyond the masks' room
      {u"8Z", 1, true, kUnexpected, false, u"8Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << kxtest::Utf8(kxtest::Bstr(c.mask)) << " group " << c.group);
    CBstr mask(c.mask);
    // Starts as the opposite of the expected value, so the function has to write it in each case,
    // the refused ones included.
    bool changed = !c.changed;
    EXPECT_EQ(Global::SetGroupInMask(mask, c.group, c.member, changed), c.hr);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(std::u16string(mask.GetString()), c.after);
  }
}

TEST(GroupMaskBits, AGroupWithoutBitReadsAsNotSet) {
  // 128 digits of four groups each make room for the ids 0 to 511, here with each bit set.
  const std::u16string full(128, u'F');
  struct Case {
    const char16_t* mask;
    LONG group;
    bool set;
  };
  // In "01" the second digit holds groups 4 to 7 and its lowest bit is group 7, so 6 reads as not
  // set. Reading is more lenient than writing: an id without a bit, or a null mask, gives false
  // and no error.
  const Case cases[] = {
      {u"8", 0, true},        {u"01", 7, true},      {u"01", 6, false},    {full.c_str(), 511, true},
      {full.c_str(), -12, false}, {full.c_str(), -1, false}, {full.c_str(), 512, false}, {nullptr, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Global::IsGroupInMask(c.mask, c.group), c.set) << c.group;
  }
  // The limits of the rule themselves: 0 and 511 are the first and last id with a bit.
  EXPECT_FALSE(Global::IsMaskGroupId(-12));
  EXPECT_TRUE(Global::IsMaskGroupId(0));
  EXPECT_TRUE(Global::IsMaskGroupId(511));
  EXPECT_FALSE(Global::IsMaskGroupId(512));
}

}  // namespace
