// KxAPI_Connect and KxAPI_ConnectEx: the names, the re-use of an open project, the connect members
// by version, and the failures.
#include <gtest/gtest.h>

#include "lookups/path_resolution.h"
#include "session_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Whether a project is open lives in the fake connection, while the names last connected live in
// the module state. A connect is judged on both, so tests set the two sides separately.
class ConnectTest : public brisquet_test::SessionTest {
 protected:
  // The host has project Billing of domain DEFAULT open as alice.
  void OpenBillingAsAlice() {
    // Set straight on the fake, not through a connect, so the journal stays empty and ProjectCalls
    // shows only what the export under test did.
    connection.state->projectConnected = true;
    connection.state->domainName = u"DEFAULT";
    connection.state->projectName = u"Billing";
    connection.state->userName = u"alice";
  }
};

// From 750 on, "QA.Billing" is split at the dot into domain QA and project Billing. At 720 the
// whole text is passed and kept as the project name, and the domain stays empty. The two settings
// are written in the 900 row but not in the 750 row.
TEST_F(ConnectTest, TheConnectMemberByVersion) {
  const struct {
    int32_t version;
    Calls calls;
    const char16_t* domain;
    const char16_t* project;
  } cases[] = {
      {900,
       {"Connection.ConnectProjectEx(QA, Billing, alice, pw)", "Connection.IgnoreHtmlFormat=true",
        "Connection.KeepConnection=true"},
       u"QA",
       u"Billing"},
      {750, {"Connection.ConnectProjectEx(QA, Billing, alice, pw)"}, u"QA", u"Billing"},
      {720, {"Connection.ConnectProject(QA.Billing, alice, pw)"}, u"", u"QA.Billing"},
  };
  for (const auto& c : cases) {
    // The restart gives each row a fresh module state, so connection and version have to be set
    // again after it. The open-project flag sits in the fake and survives the restart, hence its
    // own reset. The journal is cleared last, just before the call that is measured.
    ModuleEnd();
    ModuleStart();
    State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
    State().version = c.version;
    connection.state->projectConnected = false;
    journal->Clear();
    EXPECT_EQ(KxAPI_Connect("QA.Billing", "", "alice", "pw"), 0) << LastError();
    EXPECT_EQ(ProjectCalls(), c.calls) << c.version;
    EXPECT_EQ(State().domainName, c.domain);
    EXPECT_EQ(State().projectName, c.project);
    EXPECT_EQ(State().userName, u"alice");
  }
}

TEST_F(ConnectTest, AnOpenProjectOfTheSameNamesIsKept) {
  OpenBillingAsAlice();
  // A path without a domain matches the open DEFAULT project, and ALICE matches alice, so the user
  // name is compared without regard to case.
  EXPECT_EQ(KxAPI_Connect("Billing", "", "ALICE", "pw"), 0);
  EXPECT_EQ(ProjectCalls(), Calls{});
}

// The project opened again after DisconnectProject gets plain memo texts and a kept session too.
TEST_F(ConnectTest, AnotherUserReconnectsWithBothSettings) {
  OpenBillingAsAlice();
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  // The open project is closed before the new connect. The path names no domain, so the first
  // argument is empty and DEFAULT is not filled in.
  EXPECT_EQ(ProjectCalls(), (Calls{"Connection.DisconnectProject()", "Connection.ConnectProjectEx(, Billing, bob, pw)",
                                   "Connection.IgnoreHtmlFormat=true", "Connection.KeepConnection=true"}));
}

TEST_F(ConnectTest, NoObjectAndAnObjectNotInitialised) {
  // The two return values differ: 1 when the module holds no connection object, 2 when it holds
  // one that has no server session. Neither case reaches a project member.
  State().connection.Clear();
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 1);
  EXPECT_EQ(LastError(), "No Marvalis connection");
  State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
  connection.state->connected = false;
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 2);
  EXPECT_EQ(LastError(), "Connection not initialized");
  EXPECT_EQ(ProjectCalls(), Calls{});
}

TEST_F(ConnectTest, AFailingConnectKeepsTheNewNames) {
  connection.object->Fail(u"ConnectProjectEx", E_FAIL, u"Wrong password");
  // Null is accepted for the repository and for the password.
  EXPECT_EQ(KxAPI_Connect("QA.Billing", nullptr, "carol", nullptr), 2);
  EXPECT_EQ(LastError(), "Wrong password");
  // The names are stored even though the connect failed, so names in the state are no proof that a
  // project is open.
  EXPECT_EQ(State().domainName, u"QA");
  EXPECT_EQ(State().projectName, u"Billing");
  EXPECT_EQ(State().userName, u"carol");
}

TEST_F(ConnectTest, ConnectExSetsTheDomainFrom750Only) {
  EXPECT_EQ(KxAPI_ConnectEx("QA", "Billing", "alice", "pw"), 0);
  EXPECT_EQ(ProjectCalls().front(), "Connection.ConnectProjectEx(QA, Billing, alice, pw)");
  // The open flag must go down as well, or the second call would find the project of the first
  // still open.
  State().version = 720;
  connection.state->projectConnected = false;
  journal->Clear();
  EXPECT_EQ(KxAPI_ConnectEx("QA", "Billing", "alice", "pw"), 0);
  // Below 750 the separate domain argument is dropped altogether: the project goes out as Billing,
  // not as QA.Billing, and no domain is kept.
  EXPECT_EQ(ProjectCalls(), Calls{"Connection.ConnectProject(Billing, alice, pw)"});
  EXPECT_EQ(State().domainName, u"");
}

TEST_F(ConnectTest, AUnixServersFolderMappingsAreLoaded) {
  connection.state->params = {{u"UNIX_SERVER", u"Y"}, {u"FOLDER_MAPPING_0", u"/u01->X:\\u"}};
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  ASSERT_TRUE(PathResolution()->IsPathResolutionActive());
  EXPECT_EQ(PathResolution()->ToClientPath(u"/u01/a"), u"X:\\u\\a");
  // A failure while loading them leaves the connect done, with its text.
  connection.object->Fail(u"KxParams", E_FAIL, u"no parameters");
  // The return value decides success here; an error text can be present although the result is 0.
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  EXPECT_EQ(LastError(), "no parameters");
}

}  // namespace
