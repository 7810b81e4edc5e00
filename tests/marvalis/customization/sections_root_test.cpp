// The section members that reach the project's customization root again by project key: group
// names and group lists of the modules, the group and the field of transition rules. The root is
// a double that answers as the real one does while a section is missing, or with groups.
#include <gtest/gtest.h>

#include "customization/modules_section.h"
#include "customization/transition_rules.h"
#include "framework/list.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/containers/plain_list_maker.h"
#include "section_root_doubles.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/marvalis/modules_text.h"

namespace {

using sections_test::kProjectKey;
using sections_test::TakeErrorDescription;

using kxtest::kNotInitialized;
using kxtest::kInvalidParam;
// 0x80040000 is the base of COM's interface-specific failures, and the low word 0x5C8 is the 1480
// noted at the end of the line.
const HRESULT kGroupNotFound = static_cast<HRESULT>(0x800405C8);   // 1480

// Both sections are built on the base fixture's link and project key, so the root they look up by
// that key is the double behind Root(). The double starts without groups and without fields. A
// test that needs groups calls WithGroups() first.
class SectionsRootTest : public sections_test::ProjectWithRoot {
 protected:
  // The base part runs first because link_ comes from it. The sections start with one loaded
  // module and one rule collection, and no test has to load them again.
  void SetUp() override {
    ProjectWithRoot::SetUp();
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComObject<CCustomizationModules>* modules = nullptr;
    ASSERT_EQ(CComObject<CCustomizationModules>::CreateInstance(&modules), S_OK);
    modules_ = modules;
    ASSERT_EQ(modules_->InitializeSection(link_, kProjectKey), S_OK);
    // Module 7 starts visible to the groups 0 and 2. The tests read this as the mask 1 | 4 = 5, in
    // which the group with id n has the bit 1 << n.
    ASSERT_EQ(modules_->LoadSection(CBstr(kxtest::ModulesSectionText(
                  u"d1", {{u"7", u"Defects", u"{G}", u"", u"A", u"1"}}).c_str())),
              S_OK);
    CComObject<CCustomizationTransitionRules>* rules = nullptr;
    ASSERT_EQ(CComObject<CCustomizationTransitionRules>::CreateInstance(&rules), S_OK);
    rules_ = rules;
    // The last argument is the id of the group that get_Group looks up. Id 2 is QATester once
    // WithGroups() has run.
    rules_->Initialize(link_, kProjectKey, u"BUG", u"BG_STATUS", 2);
  }
  // The sections were given the base fixture's link, so they are let go before the base fixture
  // takes its own part down.
  void TearDown() override {
    modules_.Release();
    rules_.Release();
    ProjectWithRoot::TearDown();
  }
  // The ids skip 1. Groups 0 and 2 are in the loaded mask 5, while Viewer with id 3 (bit 8) is
  // not, so the tests have groups on both sides.
  void WithGroups() {
    Root().groups = kxtest::MakeFake<kxtest::GroupsDouble>();
    Root().groups->Add(0, u"TDAdmin");
    Root().groups->Add(2, u"QATester");
    Root().groups->Add(3, u"Viewer");
  }
  // List positions run from 1 to the count. The ids keep the order of the list, so a comparison
  // with the result checks the order too.
  std::vector<LONG> GroupIds(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComQIPtr<ICustomizationUsersGroup> group(item.pdispVal);
      LONG id = -1;
      EXPECT_EQ(group->get_ID(&id), S_OK);
      ids.push_back(id);
    }
    return ids;
  }

  CComPtr<CComObject<CCustomizationModules>> modules_;
  CComPtr<CComObject<CCustomizationTransitionRules>> rules_;
};

// A name can only be turned into an id by the root's groups section, and a list of groups needs
// its group objects. Reading, writing and listing therefore fail with the same code, although the
// module itself is loaded.
TEST_F(SectionsRootTest, AGroupNameAnswersTheMissingGroupsSection) {
  VARIANT_BOOL seen = VARIANT_TRUE;
  EXPECT_EQ(modules_->get_IsVisibleForGroup(7, _variant_t(u"QATester"), &seen), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Users groups are not initialized.");
  EXPECT_EQ(modules_->put_IsVisibleForGroup(7, _variant_t(u"QATester"), VARIANT_FALSE), kNotInitialized);
  CComPtr<IList> groups;
  EXPECT_EQ(modules_->get_VisibleForGroups(7, &groups), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Users groups are not initialized.");
  // A number needs no groups section.
  ASSERT_EQ(modules_->get_IsVisibleForGroup(7, _variant_t(2), &seen), S_OK);
  // The loaded mask 5 contains the bit of group 2 (5 & 4 = 4).
  EXPECT_EQ(seen, VARIANT_TRUE);
}

TEST_F(SectionsRootTest, GroupsByNameAndObjectWithTheGroupsSection) {
  WithGroups();
  struct Case {
    _variant_t group;
    VARIANT_BOOL expected;
  };
  // The mask 5 decides each answer: QATester has id 2 and bit 4, which is set, Viewer has id 3 and
  // bit 8, which is not, and the object is TDAdmin with id 0 and bit 1. The lower-case name shows
  // that names match without regard to case.
  const Case cases[] = {
      {_variant_t(u"qatester"), VARIANT_TRUE},
      {_variant_t(u"Viewer"), VARIANT_FALSE},
      {_variant_t(static_cast<IDispatch*>(Root().groups->groups[0].p)), VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that succeeds without
    // writing its output fails the comparison below.
    VARIANT_BOOL seen = 2;
    ASSERT_EQ(modules_->get_IsVisibleForGroup(7, c.group, &seen), S_OK) << kxtest::Utf8(kxtest::Bstr(kxtest::VariantText(c.group)));
    EXPECT_EQ(seen, c.expected);
  }
  ASSERT_EQ(modules_->put_IsVisibleForGroup(7, _variant_t(u"Viewer"), VARIANT_TRUE), S_OK);
  LONG visible = 0;
  ASSERT_EQ(modules_->get_Visible(7, &visible), S_OK);
  // Viewer's bit 1 << 3 = 8 joins the loaded 5 and gives 13. The put must leave the bits of the
  // other groups as they were.
  EXPECT_EQ(visible, 1 | 4 | 8);
  CComPtr<IList> list;
  ASSERT_EQ(modules_->get_VisibleForGroups(7, &list), S_OK);
  EXPECT_EQ(GroupIds(list), (std::vector<LONG>{0, 2, 3}));
  // A name the groups do not know cannot be resolved.
  VARIANT_BOOL seen = VARIANT_TRUE;
  // An unknown name has its own code and text, different from the answer for a missing groups
  // section.
  EXPECT_EQ(modules_->get_IsVisibleForGroup(7, _variant_t(u"Nobody"), &seen), kInvalidParam);
  EXPECT_EQ(TakeErrorDescription(), u"Failed to find user group.");
}

// The group has the negative id -12, for which the mask has no bit. Reading still succeeds and
// answers "not visible", while a put is refused for both values, even for VARIANT_FALSE, which
// would change nothing.
TEST_F(SectionsRootTest, AGroupNotYetCommittedIsNotVisibleAndCannotBeMadeSo) {
  WithGroups();
  Root().groups->Add(-12, u"Made today");  // AddGroup's id until the commit
  const _variant_t byName(u"made today");
  const _variant_t byObject(static_cast<IDispatch*>(Root().groups->groups[-12].p));
  for (const _variant_t& group : {byName, byObject}) {
    VARIANT_BOOL seen = VARIANT_TRUE;
    ASSERT_EQ(modules_->get_IsVisibleForGroup(7, group, &seen), S_OK);
    EXPECT_EQ(seen, VARIANT_FALSE);
    for (VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_FALSE}) {
      // The low word 0x3EA is 1002 in decimal.
      EXPECT_EQ(modules_->put_IsVisibleForGroup(7, group, value), static_cast<HRESULT>(0x800403EA));
      EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
    }
  }
  LONG visible = 0;
  ASSERT_EQ(modules_->get_Visible(7, &visible), S_OK);
  EXPECT_EQ(visible, 1 | 4);  // "A" as loaded
  // A refused put must not leave the module marked as changed.
  EXPECT_FALSE(modules_->IsAnyModuleUpdated());
}

TEST_F(SectionsRootTest, TransitionRuleGroupAndField) {
  CComPtr<ICustomizationUsersGroup> group;
  EXPECT_EQ(rules_->get_Group(&group), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Users groups are not initialized.");
  EXPECT_FALSE(group);
  // The late-bound call reports a failure by throwing, so the code and the text are read from the
  // exception. ADD_FAILURE covers the case that nothing is thrown.
  try {
    KxDispatchCall(rules_, u"Group", DISPATCH_PROPERTYGET);
    ADD_FAILURE() << "the groups section is missing";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kNotInitialized);
    EXPECT_EQ(kxtest::Text(error.Description()), u"Users groups are not initialized.");
  }
  WithGroups();
  ASSERT_EQ(rules_->get_Group(&group), S_OK);
  LONG id = -1;
  ASSERT_EQ(group->get_ID(&id), S_OK);
  EXPECT_EQ(id, 2);
  // The groups section exists from here on but yields no group. That must become a "does not
  // exist" error and not a success with an empty pointer.
  Root().groups->answerNull = true;
  // The pointer is emptied before its address is passed again, because the getter overwrites it
  // without releasing what it held.
  group.Release();
  EXPECT_EQ(rules_->get_Group(&group), kGroupNotFound);
  EXPECT_EQ(TakeErrorDescription(), u"The specified user group does not exist.");
  CComPtr<IDispatch> field;
  // WithGroups() supplies groups only, so the field still fails on its own missing section.
  EXPECT_EQ(rules_->get_Field(&field), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Customization fields are not initialized.");
}

TEST_F(SectionsRootTest, WithoutTheProjectTheRootIsNotFound) {
  // No project belongs to this key. Only the failure and the empty output are checked, not a
  // particular code.
  rules_->Initialize(link_, CBstr(u"other@@Default@@None"), u"BUG", u"BG_STATUS", 2);
  CComPtr<ICustomizationUsersGroup> group;
  EXPECT_TRUE(FAILED(rules_->get_Group(&group)));
  EXPECT_FALSE(group);
  modules_->SetSectionLink(link_, CBstr(u"other@@Default@@None"));
  VARIANT_BOOL seen = VARIANT_TRUE;
  // With no root at all, the name counts as an invalid parameter. This differs from
  // kNotInitialized, the answer when the root exists but has no groups section.
  EXPECT_EQ(modules_->get_IsVisibleForGroup(7, _variant_t(u"QATester"), &seen), kInvalidParam);
}

}  // namespace
