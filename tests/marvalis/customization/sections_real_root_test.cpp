// The modules section, the workflow flags and a transition-rules collection with the real
// customization root, made by the project data over the logged-in link and loaded from the test
// server's answer: what the root hands out is the section that read the answer, a changed module
// makes the customization changed, and group names and ids go to the loaded groups section.
#include "customization/transition_rules.h"
#include "customization_fixture.h"
#include "customization_modules.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/modules_text.h"
#include "support/marvalis/real_customization.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

using kxtest::kNotInitialized;

class SectionsRealRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    if (HasFatalFailure()) return;
    kxtest::LoadRealCustomization(
        Server(), ServerLink(),
        {{u"Modules", kxtest::ModulesSectionText(u"m-1", {{u"7", u"Defects", u"{G}", u"", u"A", u"1"},
                                                           {u"9", u"Tests", u"{T}", u"", u"8", u"2"}})},
         {u"Groups", kxtest::GroupsSectionText(u"g-1", {{u"2", u"Viewer", u"", u"N", u"N"},
                                                       {u"3", u"QATester", u"", u"N", u"N"}})}},
        seams_, customization_);
  }
  void TearDown() override {
    customization_.Release();
    CustomizationTest::TearDown();
  }

  kxtest::SeamGuards seams_;
  CComPtr<ICustomization3> customization_;
};

TEST_F(SectionsRealRootTest, TheRootHandsOutTheModulesItLoaded) {
  CComPtr<ICustomizationModules> modules;
  ASSERT_EQ(customization_->get_Modules(&modules), S_OK);
  CComPtr<ICustomizationModules3> latest;
  ASSERT_EQ(modules.QueryInterface(&latest), S_OK);
  CComPtr<IModule> module;
  ASSERT_EQ(latest->get_Module(7, &module), S_OK);
  kxtest::OutBstr name;
  ASSERT_EQ(module->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Defects");
  CComPtr<IModule> missing;
  EXPECT_EQ(latest->get_Module(8, &missing), S_FALSE);
  EXPECT_FALSE(missing);

  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  ASSERT_EQ(latest->put_Visible(9, 3), S_OK);
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);

  // A group name goes to the groups section: module 7 ("A": groups 0 and 2) is seen by Viewer (2)
  // and not by QATester (3); a name no group has is not found.
  struct Case {
    const char16_t* group;
    HRESULT result;
    VARIANT_BOOL seen;
  };
  for (const Case& c : {Case{u"viewer", S_OK, VARIANT_TRUE}, Case{u"QATester", S_OK, VARIANT_FALSE},
                        Case{u"Nobody", static_cast<HRESULT>(0x800413EC), VARIANT_FALSE}}) {
    VARIANT_BOOL seen = 2;
    EXPECT_EQ(latest->get_IsVisibleForGroup(7, _variant_t(c.group), &seen), c.result);
    EXPECT_EQ(seen, c.seen);
  }
  EXPECT_EQ(TakeErrorDescription(), u"Failed to find user group.");
}

TEST_F(SectionsRealRootTest, TheWorkflowFlagsMakeTheCustomizationChanged) {
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(customization_->get_Workflow(&workflow), S_OK);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  ASSERT_EQ(workflow->put_TemplateScriptsUpdated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

TEST_F(SectionsRealRootTest, ARulesCollectionsGroupComesFromTheGroupsAndItsFieldFromTheFieldsSection) {
  CComObject<CCustomizationTransitionRules>* made = nullptr;
  ASSERT_EQ(CComObject<CCustomizationTransitionRules>::CreateInstance(&made), S_OK);
  CComPtr<CCustomizationTransitionRules> rules(made);
  rules->Initialize(ServerLink(), CBstr(serverLink_.ProjectKey().c_str()), u"BUG", u"BG_STATUS", 3);
  CComPtr<ICustomizationUsersGroup> group;
  ASSERT_EQ(rules->get_Group(&group), S_OK);
  kxtest::OutBstr groupName;
  ASSERT_EQ(group->get_Name(&groupName), S_OK);
  EXPECT_EQ(groupName.Text(), u"QATester");
  group.Release();
  rules->Initialize(ServerLink(), CBstr(serverLink_.ProjectKey().c_str()), u"BUG", u"BG_STATUS", 1);
  EXPECT_EQ(rules->get_Group(&group), static_cast<HRESULT>(0x800405C8));
  EXPECT_EQ(TakeErrorDescription(), u"The specified user group does not exist.");
  CComPtr<IDispatch> field;
  // The root's fields section holds no BUG fields here.
  EXPECT_EQ(rules->get_Field(&field), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(TakeErrorDescription(), u"There are no customization fields for the specified entity.");
}

}  // namespace
}  // namespace custtest
