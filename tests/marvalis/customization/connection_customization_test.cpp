// Two connections of one process on one project, logged in as different users, share the
// project's customization root; what each connection hands out answers for its own user: its
// LoggedInUser, and the rights its commits are checked with.
#include "kx/dispatch/dispatch_call.h"
#include "load_fixture.h"
#include "section_doubles.h"
#include "support/marvalis/users_text.h"

namespace custtest {
namespace {

typedef CustomizationSectionId Id;

// Alice, of the administrators' group, is the fixture's user; Bob, of group 1, is logged in to the
// same project through a server link of his own (over the same transport: the test checks that
// the transport module has no object left when its link closes).
class ConnectionCustomizationTest : public CustomizationTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.userName = u"alice";
    options.group = u"8";
    return options;
  }
  void SetUp() override {
    CustomizationTest::SetUp();
    if (HasFatalFailure()) return;
    SetClientType(u"Marvalis");
    kxtest::ServerLinkOptions bob;
    bob.userName = u"bob";
    bob.group = u"1";
    bobLink_.Open(bob);
  }
  void TearDown() override {
    bobLink_.Close();
    CustomizationTest::TearDown();
  }

  // The root with both users loaded into its users section.
  CComPtr<CCustomization> MakeRootWithUsers() {
    CComPtr<CCustomization> root = MakeRoot();
    EXPECT_EQ(root->Section(Id::kUsers)->LoadSection(CBstr(
                  kxtest::UsersSectionText(u"u-1", {{.name = u"alice", .group = u"8"}, {.name = u"bob", .group = u"1"}})
                      .c_str())),
              S_OK);
    return root;
  }
  // What the connection of the link gets as its Customization.
  static CComPtr<ICustomization7> HandedOut(CCustomization& root, const CRemApiLinkXPtr& link) {
    CComPtr<IDispatch> handed;
    EXPECT_EQ(root.GetDispatchForLink(link, &handed), S_OK);
    CComPtr<ICustomization7> customization;
    if (handed) handed.QueryInterface(&customization);
    EXPECT_TRUE(customization) << "no customization interface";
    return customization;
  }
  static std::u16string LoggedInName(ICustomization7* customization) {
    CComPtr<ICustomizationUser> user;
    EXPECT_EQ(customization->get_LoggedInUser(&user), S_OK) << Utf8(TakeErrorDescription());
    kxtest::OutBstr name;
    if (user) { EXPECT_EQ(user->get_Name(&name), S_OK); }
    return name.Text();
  }

  kxtest::LoggedInServerLink bobLink_{link_};
};

TEST_F(ConnectionCustomizationTest, EachConnectionSeesItsOwnUserWhoeverAskedFirst) {
  CComPtr<CCustomization> root = MakeRootWithUsers();
  CComPtr<ICustomization7> alice = HandedOut(*root, ServerLink());
  CComPtr<ICustomization7> bob = HandedOut(*root, bobLink_.Link());
  ASSERT_TRUE(alice && bob);
  EXPECT_EQ(LoggedInName(alice), u"alice");
  EXPECT_EQ(LoggedInName(bob), u"bob");
  // Bob's connection handed its link to the shared root last: Alice is still Alice.
  root->SetServerLink(bobLink_.Link());
  EXPECT_EQ(LoggedInName(alice), u"alice");
  EXPECT_EQ(LoggedInName(bob), u"bob");
  // Late-bound, as scripts ask it, the answer is the same.
  CComPtr<IDispatch> bobDispatch;
  ASSERT_EQ(bob.QueryInterface(&bobDispatch), S_OK);
  const _variant_t late = KxDispatchCall(bobDispatch, u"LoggedInUser", DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(late.vt, VT_DISPATCH);
  const _variant_t lateName = KxDispatchCall(late.pdispVal, u"Name", DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(lateName.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(lateName.bstrVal), u"bob");
  // The rest is the shared root's: both see the same users section.
  CComPtr<ICustomizationUsers> aliceUsers, bobUsers;
  ASSERT_EQ(alice->get_Users(&aliceUsers), S_OK);
  ASSERT_EQ(bob->get_Users(&bobUsers), S_OK);
  EXPECT_EQ(aliceUsers.p, bobUsers.p);
}

// A change of the lists needs the lists' table right, which only the administrator has here.
TEST_F(ConnectionCustomizationTest, ACommitChecksTheRightsOfTheCommittingConnectionsUser) {
  SectionDoubles doubles({Id::kLists});
  CComPtr<CCustomization> root = MakeRootWithUsers();
  doubles.Last(Id::kLists)->script.changes = ChangesRecord({{u"LS_NAME", u"Severity"}, {u"Updated", u"Y"}});
  CComPtr<ICustomization7> alice = HandedOut(*root, ServerLink());
  CComPtr<ICustomization7> bob = HandedOut(*root, bobLink_.Link());
  ASSERT_TRUE(alice && bob);
  // Alice's connection handed its link to the shared root last: Bob commits all the same.
  root->SetServerLink(ServerLink());
  const struct {
    const char* name;
    HRESULT (ICustomization7::*commit)();
  } commits[] = {{"Commit", &ICustomization7::Commit},
                 {"Commit2", &ICustomization7::Commit2},
                 {"CommitListsWithoutReload", &ICustomization7::CommitListsWithoutReload}};
  for (const auto& c : commits) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((bob->*c.commit)(), kNoPermission);
    EXPECT_EQ(TakeErrorDescription(), kNoPermissionText);
  }
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 0u);

  // Bob's connection hands its link over last; Alice's commit is still hers.
  root->SetServerLink(bobLink_.Link());
  Server().Enqueue("SetProjectCustomizationData", RecordAnswer({}));
  EXPECT_EQ(alice->Commit(), S_OK) << Utf8(TakeErrorDescription());
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"Lists"});
}

}  // namespace
}  // namespace custtest
