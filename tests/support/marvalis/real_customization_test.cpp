// The real customization root loaded from section texts: the production root of the link's
// project, holding what the texts say after one request, and what other texts say after a
// reload; the maker before it is back once the guards go.
#include <gtest/gtest.h>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_users.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/users_text.h"

namespace {

class RealCustomizationTest : public kxtest::LoggedInServerLinkTest {};

// Fails where the production maker succeeds, so a root obtained while this one was installed
// beforehand shows that the maker was replaced.
HRESULT RefuseToMakeARoot(IProjectCustomization**) { return E_FAIL; }

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A group that isn't
// found gives -1, which matches none of the expected ids, so the caller's comparison fails as
// well.
LONG GroupIdOf(ICustomizationUsersGroups* groups, const char16_t* name) {
  CComPtr<ICustomizationUsersGroup> group;
  EXPECT_EQ(groups->get_Group(_variant_t(name), &group), S_OK) << kxtest::Utf8(kxtest::Bstr(name));
  LONG id = -1;
  if (group) {
    EXPECT_EQ(group->get_ID(&id), S_OK);
  }
  return id;
}

TEST_F(RealCustomizationTest, TheProjectsRootHoldsTheGivenSectionsAfterOneRequest) {
  kxtest::SeamGuards seams;
  CComPtr<ICustomization7> customization;
  kxtest::LoadRealCustomization(
      Server(), ServerLink(),
      {{u"Groups", kxtest::GroupsSectionText(u"g-7", {{u"4", u"Auditors", u"", u"N", u"N"}, {u"9", u"Leads", u"", u"N", u"N"}})},
       {u"Users", kxtest::UsersSectionText(u"u-7", {{.name = u"dora", .group = u"10"}})}},
      seams, customization);
  // A fatal failure inside the helper only returns from the helper, so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(customization);
  // Both sections arrive with the one request.
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 1u);

  CComPtr<ICustomizationUsersGroups> groups;
  ASSERT_EQ(customization->get_UsersGroups(&groups), S_OK);
  // The text spells the group "Auditors"; finding id 4 under "auditors" shows that the lookup
  // ignores case.
  EXPECT_EQ(GroupIdOf(groups, u"auditors"), 4);
  EXPECT_EQ(GroupIdOf(groups, u"Leads"), 9);
  CComPtr<ICustomizationUsers> users;
  ASSERT_EQ(customization->get_Users(&users), S_OK);
  CComPtr<ICustomizationUser> dora;
  EXPECT_EQ(users->get_User(kxtest::Bstr(u"dora"), &dora), S_OK);
  EXPECT_TRUE(dora);

  // The root is the project's: the project data hands out the same one again.
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data->GetCustomization(ServerLink(), &root), S_OK);
  CComPtr<IDispatch> again;
  ASSERT_EQ(root->GetDispatch(&again), S_OK);
  // IsEqualObject compares the IUnknown identity of both sides, so an IDispatch and an
  // ICustomization7 pointer to one object count as equal.
  EXPECT_TRUE(again.IsEqualObject(customization));
}

// Groups 4 and 5 have different names and ids, so a reload that merged the texts would still find
// "Auditors" and fail the last checks.
TEST_F(RealCustomizationTest, AReloadReplacesTheSectionsWithTheNewTexts) {
  kxtest::SeamGuards seams;
  CComPtr<ICustomization7> customization;
  kxtest::LoadRealCustomization(Server(), ServerLink(),
                                {{u"Groups", kxtest::GroupsSectionText(u"g-1", {{u"4", u"Auditors", u"", u"N", u"N"}})}},
                                seams, customization);
  ASSERT_FALSE(HasFatalFailure());
  kxtest::ReloadRealCustomization(Server(), customization,
                                  {{u"Groups", kxtest::GroupsSectionText(u"g-2", {{u"5", u"Reviewers", u"", u"N", u"N"}})}});
  ASSERT_FALSE(HasFatalFailure());
  // One request for the first load and one for the reload.
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 2u);

  // Fetched after the reload, so the checks don't depend on what a collection taken earlier would
  // show.
  CComPtr<ICustomizationUsersGroups> groups;
  ASSERT_EQ(customization->get_UsersGroups(&groups), S_OK);
  EXPECT_EQ(GroupIdOf(groups, u"Reviewers"), 5);
  CComPtr<ICustomizationUsersGroup> gone;
  EXPECT_NE(groups->get_Group(_variant_t(u"Auditors"), &gone), S_OK);
  EXPECT_FALSE(gone);
}

TEST_F(RealCustomizationTest, TheMakerBeforeIsBackWhenTheGuardsGo) {
  // Lives in the outer scope, so it is the maker that the inner guards find and must put back.
  kxtest::SeamGuard refuse(&Global::SetCustomizationMaker, &RefuseToMakeARoot);
  {
    kxtest::SeamGuards seams;
    CComPtr<IDispatch> customization;
    // No sections are given: the root is made all the same, from a record without items.
    kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams, customization);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(customization);
  }
  // The setter returns the maker it replaces, which is how the current one is read here. Passing
  // the same function leaves the installed maker as it was until the outer guard ends.
  const Global::CustomizationMaker current = Global::SetCustomizationMaker(&RefuseToMakeARoot);
  EXPECT_EQ(current, &RefuseToMakeARoot);
}

}  // namespace
