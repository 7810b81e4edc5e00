// The purge and reset of a test set's executions: the rights to delete runs and steps and to
// change the status of test instances decide whether anything is sent; a purge that succeeded drops
// its runs from the project's data cache and its test instances' subscriptions and dependencies.
// The project's customization is a double that answers the tables' delete grants, the user's one
// group and whether that group may change a field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "customization_root_doubles.h"
#include "customization_sections_doubles.h"
#include "customization_users_doubles.h"
#include "kx/com/combstr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/customization_fake.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/root_double.h"
#include "test_lab_fixture.h"

namespace {

using kxtest::FieldItems;
using labtest::TestLabTest;

// The low word 0x058E is decimal 1422. The same code is expected whichever of the three rights is
// missing, so a failing case is told apart only by its trace name.
constexpr HRESULT kNoRight = KX_HR(0x8004058Eu);  // 1422

// What the customization double answers.
struct PurgeGrants {
  // Maps a table to its delete grant. An empty grant restricts nobody, so these defaults let a
  // purge through.
  std::map<std::u16string, std::u16string> deleteGrants = {{u"RUN", u""}, {u"STEP", u""}};
  bool statusModify = true;
  std::vector<std::u16string> asked;  // "<table>.<field>" of each field right asked
};
// Global because the code under test creates the doubles itself, through a plain function that
// cannot carry a pointer to the test. The fixture resets it on both sides of each test.
PurgeGrants g_grants;

// The user's one group, and whether it may change a field.
class PurgeUserDouble : public kxtest::FakeRoot,
                        public KxNotImplemented<ICustomizationUser, IDispatchImpl<ICustomizationUser>> {
 public:
  BEGIN_COM_MAP(PurgeUserDouble)
    COM_INTERFACE_ENTRY(ICustomizationUser)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GroupsList(IList** groups) override {
    // The list is made for the caller, who owns it, and holds the single group id 3.
    HRESULT hr = Global::CreatePlainList(groups);
    if (FAILED(hr)) return hr;
    return (*groups)->Add(_variant_t(LONG{3}));
  }
};

// Every user name leads to the same kind of user, so the tests do not depend on who is logged in.
class PurgeUsersDouble : public kxtest::FakeRoot,
                         public KxNotImplemented<ICustomizationUsers, IDispatchImpl<ICustomizationUsers>> {
 public:
  BEGIN_COM_MAP(PurgeUsersDouble)
    COM_INTERFACE_ENTRY(ICustomizationUsers)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_User(BSTR, ICustomizationUser** user) override {
    *user = kxtest::Hand<ICustomizationUser>(kxtest::MakeFake<PurgeUserDouble>());
    return S_OK;
  }
};

// The customization: the fixture's types section, no data-hiding tables, the user's groups.
class PurgeCustomizationDouble : public kxtest::FakeRoot, public kxtest::CustomizationFake {
 public:
  // The IDispatch entry names ICustomization7 as the branch to go through, because several of the
  // interfaces lead to IDispatch and a plain entry would be ambiguous.
  BEGIN_COM_MAP(PurgeCustomizationDouble)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  HRESULT get_Users(ICustomizationUsers** users) override {
    *users = kxtest::Hand<ICustomizationUsers>(kxtest::MakeFake<PurgeUsersDouble>());
    return S_OK;
  }
  HRESULT get_SupportsDataHidingFilterEntitiesTables(IList** tables) override {
    return Global::CreatePlainList(tables);
  }
  // The types section belongs to the base fixture, so the caller is given a reference of its own.
  // Without a section the call fails and the out pointer stays null.
  HRESULT get_Types(IDispatch** section) override {
    *section = fieldvalues::EntityFieldsTest::types;
    if (!*section) return E_NOTIMPL;
    (*section)->AddRef();
    return S_OK;
  }
};

// The permissions: every check of the entities passes; a field right is the script's.
class PurgePermissionsDouble : public kxtest::FakeRoot,
                               public KxNotImplemented<ICustomizationPermissions,
                                                       IDispatchImpl<ICustomizationPermissions>>,
                               public ICustomizationPermissionChecks {
 public:
  BEGIN_COM_MAP(PurgePermissionsDouble)
    COM_INTERFACE_ENTRY(ICustomizationPermissions)
    COM_INTERFACE_ENTRY(ICustomizationPermissionChecks)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_CanModifyField(BSTR table, VARIANT field, VARIANT, KxAPI_GRANT_MODIFY* grant) override {
    // Recorded before the answer is given, so refused questions are kept too. A null table is
    // written as an empty text, and a usual entry reads "TESTCYCL.TC_STATUS".
    g_grants.asked.push_back(std::u16string(table ? table : u"") + u"." + CBstr(field).GetString());
    *grant = g_grants.statusModify ? GRANT_MODIFY_PERMIT : GRANT_MODIFY_DENY;
    return S_OK;
  }
  // The item and field checks from here on always succeed, which leaves the delete grants and the
  // status right as the only things in this double's reach that can refuse a purge.
  HRESULT VerifyAddItem(const WCHAR*, CKxUserSession*) override { return S_OK; }
  HRESULT VerifyModifyItem(const WCHAR*, CKxUserSession*) override { return S_OK; }
  HRESULT VerifyRemoveItem(IDispatch*, const WCHAR*, CKxUserSession*) override { return S_OK; }
  HRESULT VerifyModifyField(IPermissionEntity*, const WCHAR*, const WCHAR*, const WCHAR*, CKxUserSession*,
                            IUnknown*) override {
    return S_OK;
  }
  // A null owner with S_OK reports that there is no owner, which is different from a failed
  // lookup.
  HRESULT GetFieldOwner(IDispatch*, BSTR* owner) override {
    *owner = nullptr;
    return S_OK;
  }
  HRESULT GetEntityOwner(const WCHAR*, BSTR* owner, IDispatch*) override {
    *owner = nullptr;
    return S_OK;
  }
  HRESULT GetEntityDataOwner(const WCHAR*, BSTR* owner, IPermissionEntity*) override {
    *owner = nullptr;
    return S_OK;
  }
  bool HasModifyPermission(const WCHAR*, const WCHAR*) override { return true; }
  std::shared_ptr<const CTableFields> TableMetadata() override { return nullptr; }
};

class PurgeRootDouble : public kxtest::ProjectRootDouble<PurgeCustomizationDouble> {
 public:
  HRESULT GetPermissions(IDispatch** permissions) override {
    // Detach passes the new object's reference on to the caller, and the cast picks the interface
    // through which the IDispatch pointer is formed.
    CComPtr<PurgePermissionsDouble> made = kxtest::MakeFake<PurgePermissionsDouble>();
    *permissions = static_cast<ICustomizationPermissions*>(made.Detach());
    return S_OK;
  }
  // Only the delete grant is known; any other property fails and leaves the value null. A table
  // missing from the map gets an empty grant, the same as an unrestricted one. The caller frees
  // the returned string.
  HRESULT GetTableProperty(const WCHAR* table, const WCHAR* property, BSTR* value) override {
    *value = nullptr;
    if (std::u16string(property) != u"TB_GRANT_DELETE") return E_INVALIDARG;
    auto grant = g_grants.deleteGrants.find(table);
    *value = SysAllocString(grant == g_grants.deleteGrants.end() ? u"" : grant->second.c_str());
    return S_OK;
  }
};

// A plain function, as the customization maker seam takes a function pointer. What varies from
// test to test is read from g_grants by the doubles behind this root.
HRESULT MakePurgeRoot(IProjectCustomization** root) {
  *root = new PurgeRootDouble;
  return S_OK;
}

// A subscriber that records the events it hears.
class HeardSubscriber : public CBase {
 public:
  // Keeps the event number in order of arrival and ignores the link, so a test can check both that
  // it was told and how often.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    heard.push_back(payload.event);
    return 0;
  }
  std::vector<LONG> heard;
};

class TestSetPurgeTest : public TestLabTest {
 protected:
  void SetUp() override {
    // Reset ahead of the base set-up, so that nothing created there can see the grants of an
    // earlier test.
    g_grants = PurgeGrants();
    TestLabTest::SetUp();
    if (HasFatalFailure()) return;
    ProjectDataRef project;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    CComPtr<IProjectCustomization> made;
    // Once a project has its customization root, a maker installed later would not be asked for
    // one. The test therefore stops here if a root already exists, before installing its own.
    ASSERT_NE(project->PeekCustomization(&made), S_OK) << "the project's root is made on first use";
    labSeams_.Install(&Global::SetCustomizationMaker, &MakePurgeRoot);
  }
  void TearDown() override {
    // The grants are put back only after the base has torn down, in case the doubles are still
    // consulted on the way.
    TestLabTest::TearDown();
    g_grants = PurgeGrants();
  }
  // Queues the stored answer for test set 9 and then fetches it, so the requests of this test set
  // carry TESTSET 9.
  CComPtr<ITestSet3> Stored() {
    AnswerTestSets({{9, {{"CY_CYCLE", "Smoke"}}}});
    return TestSet(9);
  }
};

// One test set object serves all the cases while the rights change underneath it. Two permitted
// purges are followed by three refused ones, so the rights must be looked up on every call and not
// remembered from the first.
TEST_F(TestSetPurgeTest, TheDeleteAndStatusRightsDecideWhetherThePurgeIsSent) {
  CKxUserSession* session = ServerLink().UserSession();
  ASSERT_NE(session, nullptr);
  // Taking the mask from the session makes the granted case match whatever group the fixture logs
  // in with.
  const std::u16string mask = session->Group().GetString();
  ASSERT_FALSE(mask.empty());
  struct Case {
    const char* name;
    std::u16string run;
    std::u16string step;
    bool status;
    HRESULT expected;
  } cases[] = {
      {"empty delete grants", u"", u"", true, S_OK},
      {"grants sharing the user's group", mask, mask, true, S_OK},
      {"no delete right on STEP", u"", u"400", true, kNoRight},
      {"no delete right on RUN", u"400", u"", true, kNoRight},
      {"no right to change the instances' status", u"", u"", false, kNoRight},
  };
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearCalls();
    g_grants.deleteGrants = {{u"RUN", c.run}, {u"STEP", c.step}};
    g_grants.statusModify = c.status;
    g_grants.asked.clear();
    // An answer is queued only when a request is expected; one left over from a refused case would
    // wait for a later purge.
    if (SUCCEEDED(c.expected)) Server().Enqueue("PurgeExecutions", kxtest::TextAnswer(""));
    EXPECT_EQ(testSet->PurgeExecutions(), c.expected) << KxToUtf8(kxtest::TakeErrorDescription());
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
      EXPECT_EQ(Server().CallCount("PurgeExecutions"), 0u);
    } else {
      EXPECT_EQ(Requests("PurgeExecutions"),
                (std::vector<FieldItems>{{{"TESTSET", "9"}, {"IDS", ""}, {"RUN_INFO", "Y"}}}));
      // The status right on test instances is the only field right asked for, and it is asked once
      // per purge.
      EXPECT_EQ(g_grants.asked, (std::vector<std::u16string>{u"TESTCYCL.TC_STATUS"}));
    }
  }
}

// VARIANT_FALSE becomes RUN_INFO "N" and VARIANT_TRUE becomes "Y". With "Y" a reset sends the same
// run information as a purge, and both use the PurgeExecutions request.
TEST_F(TestSetPurgeTest, AResetSendsTheRunInformationItIsGiven) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  for (VARIANT_BOOL deleteRuns : {VARIANT_FALSE, VARIANT_TRUE}) {
    Server().Enqueue("PurgeExecutions", kxtest::TextAnswer(""));
    ASSERT_EQ(testSet->ResetTestSet(deleteRuns), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }
  const std::vector<FieldItems> purges = Requests("PurgeExecutions");
  ASSERT_EQ(purges.size(), 2u);
  EXPECT_EQ(purges[0], (FieldItems{{"TESTSET", "9"}, {"IDS", ""}, {"RUN_INFO", "N"}}));
  EXPECT_EQ(ValueOf(purges[1], "RUN_INFO"), "Y");
}

TEST_F(TestSetPurgeTest, APurgeForgetsItsRunsAndTheSubscriptionsOfItsTestInstances) {
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  // Two runs are cached but the answer will name only run 40, so run 41 shows that the purge drops
  // what the server lists and not the whole RUN cache.
  for (const char16_t* run : {u"40", u"41"}) project->PutCachedData(CBstr(u"RUN"), CBstr(run), CBstr(u"{A:1}"));
  HeardSubscriber instance;
  HeardSubscriber other;
  // The first key is the test instance being listened to and the last is the test it depends on.
  // Both must be gone for instance 77 after the purge, while instance 78 keeps both.
  ASSERT_EQ(project->Subscribe(CEntityKey(12, CBstr(u"77")), &instance, CEntityKey(10, CBstr(u"77"))), S_OK);
  ASSERT_EQ(project->Subscribe(CEntityKey(12, CBstr(u"78")), &other, CEntityKey(10, CBstr(u"78"))), S_OK);
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  // The answer nests one record per kind: RUNS lists run 40 and TSTESTS lists test instance 77.
  const std::string answer = kxtest::WriteFieldRecord({{"RUNS", kxtest::WriteFieldRecord({{"ID", "40"}})},
                                                       {"TSTESTS", kxtest::WriteFieldRecord({{"ID", "77"}})}});
  Server().Enqueue("PurgeExecutions", kxtest::TextAnswer(answer));
  ASSERT_EQ(testSet->PurgeExecutions(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  CBstr text;
  // GetCachedData returns 0 when the entry is found and 1 when it is not, so 1 is the wanted
  // result for the purged run.
  EXPECT_EQ(project->GetCachedData(CBstr(u"RUN"), CBstr(u"40"), text), 1) << "run 40 is dropped";
  EXPECT_EQ(project->GetCachedData(CBstr(u"RUN"), CBstr(u"41"), text), 0) << "run 41 stays";
  CBstr told;
  CRemApiLinkXPtr link = ServerLink();
  EXPECT_EQ(project->NotifySubscribers(12, CBstr(u"77"), 12, told, &link), 1) << "instance 77 is no longer subscribed";
  EXPECT_TRUE(instance.heard.empty());
  // Instance 78 is reached through its test, key 10, and not directly, which proves that the
  // dependency survived along with the subscription.
  project->NotifyDependents(CEntityKey(10, CBstr(u"78")), 12, told, &link);
  EXPECT_EQ(other.heard, std::vector<LONG>{12}) << "instance 78 keeps its subscription to its test";
  // The project data holds a pointer to this local subscriber, so it must be taken out before the
  // test returns. Instance 77 needs no such step, as the purge has already removed it.
  project->Unsubscribe(CEntityKey(12, CBstr(u"78")), &other);
}

}  // namespace
