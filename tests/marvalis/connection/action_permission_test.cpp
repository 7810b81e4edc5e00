// The action-permission object the connection hands out, with the real customization root: the
// administrators' bypass, groups tried in turn, owner-only grants kept to the owner of the target,
// the permission type of a user, and whether the user's groups may modify a field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/action_permission.h"
#include "project_objects_fixture.h"
#include "connection/project_data.h"
#include "customization/customization.h"
#include "failing_permissions.h"
#include "runtime/constants/project_map.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;

using kxtest::kNotConnected;

// Builds the variant by which COM marks an optional argument as left out: type VT_ERROR with
// DISP_E_PARAMNOTFOUND. It is a different input from an empty text, which the owner test passes as
// a case of its own.
_variant_t Omitted() {
  _variant_t missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

class ActionPermissionTest : public kxtest::ProjectObjectsTest {
 protected:
  // Asks the connection for the object on each call, so the tests keep no permission object from
  // one check to the next.
  CComPtr<IActionPermission2> Permission() {
    CComPtr<IDispatch> object;
    EXPECT_EQ(Objects()->get_ActionPermission(&object), S_OK) << KxToUtf8(ErrorText());
    return object.try_as<IActionPermission2>();
  }
  // The answer starts as VARIANT_TRUE, so a refusal passes only if the call itself writes
  // VARIANT_FALSE. The expected result code is a parameter because a failing call must still leave
  // a defined answer.
  VARIANT_BOOL Enabled(const char16_t* action, const _variant_t& target, HRESULT expected = S_OK) {
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(Permission()->get_ActionEnabled(_variant_t(action), target, &enabled), expected)
        << KxToUtf8(ErrorText());
    return enabled;
  }
};

TEST_F(ActionPermissionTest, AUserOfTheFirstGroupMayDoEverything) {
  OpenAs("root");
  // A fatal failure inside OpenAs returns only from OpenAs, so the test has to stop itself before
  // it uses a connection that did not open.
  if (HasFatalFailure()) return;
  // The unknown name is granted too, though the same name is an error for bob further down: for
  // root the answer does not depend on the action being known.
  for (const char16_t* action : {u"ac_admin", u"ac_tester", u"no such action"}) {
    SCOPED_TRACE(KxToUtf8(action));
    EXPECT_EQ(Enabled(action, Omitted()), VARIANT_TRUE);
  }
}

TEST_F(ActionPermissionTest, TheActionNameMustBeAText) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  VARIANT_BOOL enabled = VARIANT_TRUE;
  // A number is refused rather than converted to text, and the output is still reset to
  // VARIANT_FALSE.
  EXPECT_EQ(Permission()->get_ActionEnabled(_variant_t(7L), Omitted(), &enabled), E_INVALIDARG);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_EQ(Permission()->get_ActionEnabled(_variant_t(u"ac_tester"), Omitted(), nullptr), E_POINTER);
  // A target object that is no entity.
  CComPtr<IList> list;
  ASSERT_EQ(Global::CreatePlainList(&list), S_OK);
  EXPECT_EQ(Permission()->get_ActionEnabled(_variant_t(u"ac_owner"), _variant_t(static_cast<IDispatch*>(list.p)),
                                            &enabled),
            E_INVALIDARG);
}

TEST_F(ActionPermissionTest, WithoutProjectTheActionIsRefused) {
  // Init without OpenAs leaves no project open, so the call must report kNotConnected and also
  // answer VARIANT_FALSE.
  Init();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Enabled(u"ac_tester", Omitted(), kNotConnected), VARIANT_FALSE);
}

TEST_F(ActionPermissionTest, GroupsOfTheUserAreTriedInTurn) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  // Developer lacks the action, QATester holds it.
  EXPECT_EQ(Enabled(u"ac_tester", Omitted()), VARIANT_TRUE);
  EXPECT_EQ(Enabled(u"ac_admin", Omitted()), VARIANT_FALSE);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  // An unknown action is a failure for an ordinary user, whereas a known action that no group
  // grants, such as ac_admin above, succeeds with the answer VARIANT_FALSE.
  EXPECT_TRUE(FAILED(Permission()->get_ActionEnabled(_variant_t(u"no such action"), Omitted(), &enabled)));
  EXPECT_EQ(enabled, VARIANT_FALSE);
}

TEST_F(ActionPermissionTest, AnOwnerOnlyGrantHoldsForTheUsersOwnTargets) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    _variant_t target;
    VARIANT_BOOL expected;
  };
  // The whole name is compared without regard to case: BoB matches bob, bobby does not. A target
  // that is left out, empty or only blanks names no other owner, so the grant holds.
  const std::vector<Case> cases = {
      {"the user's name in other letters", _variant_t(u"BoB"), VARIANT_TRUE},
      {"no target", Omitted(), VARIANT_TRUE},
      {"a target of blanks", _variant_t(u"   "), VARIANT_TRUE},
      {"an empty target", _variant_t(u""), VARIANT_TRUE},
      {"another user's name", _variant_t(u"alice"), VARIANT_FALSE},
      {"a name that only begins like the user's", _variant_t(u"bobby"), VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Enabled(u"ac_owner", c.target), c.expected);
  }
}

TEST_F(ActionPermissionTest, AGroupWithoutTheActionGrantsNothing) {
  OpenAs("alice");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Enabled(u"ac_tester", Omitted()), VARIANT_FALSE);
  // The target is alice's own name and the answer is still no: ownership satisfies an owner-only
  // grant but does not replace a missing one.
  EXPECT_EQ(Enabled(u"ac_owner", _variant_t(u"alice")), VARIANT_FALSE);
}

TEST_F(ActionPermissionTest, PermissionTypeOfAUser) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  struct Case {
    const char16_t* action;
    const char16_t* user;
    LONG expected;
  };
  // The user asked about need not be the connected one: bob's connection also answers for root and
  // alice. For root, ac_admin gives full permission, in line with the administrators' bypass.
  const std::vector<Case> cases = {
      {u"ac_tester", u"bob", FULL_PERMISSION},     {u"ac_owner", u"bob", BY_OWNER_ONLY_PERMISSION},
      {u"ac_admin", u"bob", NO_PERMISSION},        {u"ac_admin", u"root", FULL_PERMISSION},
      {u"ac_tester", u"alice", NO_PERMISSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.action) + u" " + c.user));
    LONG type = -1;
    ASSERT_EQ(Permission()->get_ActionPermissionType(Bstr(c.action), Bstr(c.user), &type), S_OK)
        << KxToUtf8(ErrorText());
    EXPECT_EQ(type, c.expected);
  }
  LONG type = -1;
  // An unknown user makes the call fail, with NO_PERMISSION still written. For alice, who is known
  // but lacks the grant, the same value comes with S_OK.
  EXPECT_TRUE(FAILED(Permission()->get_ActionPermissionType(Bstr(u"ac_tester"), Bstr(u"nobody"), &type)));
  EXPECT_EQ(type, NO_PERMISSION);
}

TEST_F(ActionPermissionTest, FieldChangesNeedAGroupThatDoesNotDeny) {
  struct Case {
    const char* user;
    const char16_t* field;
    LONG expected;
  };
  const std::vector<Case> cases = {
      {"bob", u"BG_CLOSED", 0},   // every group of bob is denied
      {"bob", u"BG_SUMMARY", 1},  // Developer may change its own
      {"bob", u"BG_NOPE", 0},     // a field the permissions do not know
      {"alice", u"BG_SUMMARY", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + KxToUtf8(c.field));
    OpenAs(c.user);
    if (HasFatalFailure()) return;
    // The function returns 1 or 0 and no error code, so a field unknown to the permissions looks
    // the same as a denied one.
    EXPECT_EQ(Global::IsActionPermittedForUser(Object().Link(), CBstr(u"BUG"), CBstr(c.field)), c.expected);
    // The connection is released at the end of each round because the next case opens the project
    // again, possibly as another user.
    ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);
  }
}

TEST_F(ActionPermissionTest, AProjectMissingFromTheMapIsRefused) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  // The project's entry is taken out of the map for the call and put back after it.
  ProjectDataRef entry;
  CBstr key;
  EnterCriticalSection(&ProjectMapStructure_CS);
  // With exactly one entry, begin() must be the open project's, and clearing the map removes
  // nothing that is not put back below.
  ASSERT_EQ(ProjectMap->size(), 1u);
  key = ProjectMap->begin()->first;
  entry = ProjectMap->begin()->second;
  ProjectMap->clear();
  LeaveCriticalSection(&ProjectMapStructure_CS);

  // Clears the thread's error object, so the text checked at the end can only come from the call
  // that follows.
  SetErrorInfo(0, nullptr);
  const LONG permitted = Global::IsActionPermittedForUser(Object().Link(), CBstr(u"BUG"), CBstr(u"BG_SUMMARY"));

  // The entry goes back before any result is checked, so the rest of the test and the fixture find
  // the project in the map again.
  EnterCriticalSection(&ProjectMapStructure_CS);
  (*ProjectMap)[key] = entry;
  LeaveCriticalSection(&ProjectMapStructure_CS);
  EXPECT_EQ(permitted, 0);
  EXPECT_EQ(ErrorText(), u"Invalid project data pointer.");
}

}  // namespace

namespace kxtest {

// Customization maker that the last test installs: it builds the real customization and wraps it
// in the swapping root. If the real one cannot be made, its error is passed on and the output is
// left untouched.
HRESULT PermissionsSwappingRoot::Make(IProjectCustomization** root) {
  CComPtr<IProjectCustomization> real;
  const HRESULT hr = Global::MakeCustomization(&real);
  if (FAILED(hr)) return hr;
  *root = new PermissionsSwappingRoot(real);
  return S_OK;
}

}  // namespace kxtest

namespace {

TEST_F(ActionPermissionTest, AGroupWhoseAnswerFailsCountsAsDenying) {
  CComPtr<kxtest::FailingPermissions> section = kxtest::MakeFake<kxtest::FailingPermissions>();
  // The failing section and the maker must both be in place before OpenAs, so that the
  // customization made for this connection is the wrapped one.
  kxtest::PermissionsSwappingRoot::section = section;
  kxtest::SeamGuard root(&Global::SetCustomizationMaker, &kxtest::PermissionsSwappingRoot::Make);
  OpenAs("bob");
  // A condition instead of the early return used elsewhere, so that a failed open still reaches
  // the reset of the static section at the end.
  if (!HasFatalFailure()) {
    // With the real permissions bob gets 1 for this field, as the field test above shows, so the 0
    // here comes from the failing answers.
    EXPECT_EQ(Global::IsActionPermittedForUser(Object().Link(), CBstr(u"BUG"), CBstr(u"BG_SUMMARY")), 0);
    // Both of bob's groups were asked.
    EXPECT_EQ(section->canModifyCalls.load(), 2);
    ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);
  }
  // The section is a static member and outlives the test, so it is cleared to keep the fake away
  // from later tests.
  kxtest::PermissionsSwappingRoot::section = nullptr;
}

}  // namespace
