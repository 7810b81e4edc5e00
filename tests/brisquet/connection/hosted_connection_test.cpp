/*
 * Checks the exports that work on a connection object supplied by the host: storing, replacing,
 * handing out, checking and releasing it. Each test wraps a fake in a VARIANT, calls the exports
 * in sequence and compares their answers with the module state and the journal of late-bound
 * calls. The version in that state decides which object GetKxConnectionEx gives, so some tests
 * write it by hand. One switch in the state sends release and check to a replaceable back end
 * instead.
 */
#include <gtest/gtest.h>

#include "connection_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class HostedConnectionTest : public brisquet_test::ConnectionTest {};

TEST_F(HostedConnectionTest, BeforeAnyConnectionObjectTheExportsAnswerOneWithoutAText) {
  EXPECT_EQ(KxCheckServer(), 1);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(GetKxVersion(), -1);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(GetKxConnectionEx(&out), 2);
  EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST_F(HostedConnectionTest, SetKxConnectionRefusesASecondObjectUntilTheRelease) {
  // Set by hand so that the last version check can show that neither storing nor releasing an
  // object changes it.
  State().version = 820;
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);
  EXPECT_EQ(SetKxConnection(Hosted(second.object)), 2);
  EXPECT_EQ(LastError(), "Connection already exists");
  KxServerRelease();
  EXPECT_EQ(SetKxConnection(Hosted(second.object)), 0);
  EXPECT_EQ(GetKxVersion(), 820);  // left as it was
  VARIANT out;
  VariantInit(&out);
  GetKxConnection(&out);
  ASSERT_EQ(out.vt, VT_DISPATCH);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(second.object));
  // The VARIANT holds a reference to the object, and clearing it gives that reference back.
  VariantClear(&out);
}

TEST_F(HostedConnectionTest, GetKxConnectionExHandsOutTheHostsObjectUpTo720) {
  // Storing an object sets no version, so the one in force is that of a fresh state, which does
  // not count as above 720.
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(GetKxConnectionEx(&out), 0);
  ASSERT_EQ(out.vt, VT_DISPATCH);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(first.object));
  VariantClear(&out);
}

TEST_F(HostedConnectionTest, GetKxConnectionExAbove720MakesTheOldestClassOnceAndConnectsIt) {
  classes.Serve(kConnectionClsid720, third.object);
  EXPECT_EQ(KxAPI_InitKxClient(Hosted(first.object), "http://qa", "ann", "secret", "QA", "Billing", nullptr), 0);
  // Must follow KxAPI_InitKxClient, which computes a version from the hosted object and would
  // overwrite the 900.
  State().version = 900;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(GetKxConnectionEx(&out), 0);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(third.object));
  VariantClear(&out);
  EXPECT_EQ(GetKxConnectionEx(&out), 0);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(third.object));
  VariantClear(&out);
  EXPECT_EQ(classes.Created(kConnectionClsid720), 1);
  // Two requests led to one InitConnection and one ConnectProject, so the made object is kept.
  // Domain QA and project Billing are joined as "QA.Billing"; with an empty domain the project
  // name stands alone, as the next test shows.
  EXPECT_EQ(journal->Matching("Class3."), (Calls{"Class3.InitConnection(http://qa, , )",
                                                 "Class3.ConnectProject(QA.Billing, ann, secret)"}));
}

TEST_F(HostedConnectionTest, AFailingConnectProjectAnswersTwoAndTheNextCallHandsTheObjectOut) {
  classes.Serve(kConnectionClsid720, third.object);
  third.object->Fail(u"ConnectProject", 0x800403FF, u"Invalid password");
  EXPECT_EQ(KxAPI_InitKxClient(Hosted(first.object), "http://qa", "ann", "pw", "", "Billing", nullptr), 0);
  State().version = 900;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(GetKxConnectionEx(&out), 2);
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(LastError(), "Invalid password");
  // The object stays after the failed opening, and this call hands it out without trying
  // ConnectProject again: the journal below holds that call only once.
  EXPECT_EQ(GetKxConnectionEx(&out), 0);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(third.object));
  VariantClear(&out);
  EXPECT_EQ(journal->Matching("Class3.ConnectProject"), (Calls{"Class3.ConnectProject(Billing, ann, pw)"}));
}

TEST_F(HostedConnectionTest, InitKxClientReplacesTheObjectStoresTheNamesAndComputesTheVersion) {
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);
  second.state->productInfo = false;
  // Where SetKxConnection would answer 2 because an object exists, this export takes the new one.
  // With productInfo off in the fake, the computed version is 800.
  EXPECT_EQ(KxAPI_InitKxClient(Hosted(second.object), "qa-host", "ann", "pw", "QA", "Billing", nullptr), 0);
  EXPECT_EQ(CurrentConnection(), static_cast<IDispatch*>(second.object));
  EXPECT_EQ(GetKxVersion(), 800);
  EXPECT_EQ(State().serverName, u"qa-host");
  EXPECT_EQ(State().userName, u"ann");
  EXPECT_EQ(State().domainName, u"QA");
  EXPECT_EQ(State().projectName, u"Billing");
  EXPECT_EQ(State().password.Text(), u"pw");
  EXPECT_EQ(BuildPasswordArgument(), u"pw");
}

TEST_F(HostedConnectionTest, ReleaseEndsAConnectedSessionDropsTheReferenceAndEmptiesTheDomain) {
  // Taken as a baseline because the fixture holds references of its own; the later "+ 1" then
  // shows that the library holds exactly one.
  const ULONG before = first.object->References();
  first.state->connected = true;
  EXPECT_EQ(KxAPI_InitKxClient(Hosted(first.object), "qa-host", "ann", "pw", "QA", "Billing", nullptr), 0);
  EXPECT_EQ(first.object->References(), before + 1);
  KxServerRelease();
  EXPECT_EQ(first.object->References(), before);
  EXPECT_EQ(State().domainName, u"");
  EXPECT_EQ(journal->Matching("Class1.ReleaseConnection"), (Calls{"Class1.ReleaseConnection()"}));

  // Emptied so that the check below sees only the second release, which must not end a session
  // that is not connected.
  journal->Clear();
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);  // not connected now
  KxServerRelease();
  EXPECT_EQ(journal->Matching("Class1.ReleaseConnection"), Calls{});
}

TEST_F(HostedConnectionTest, CheckServerQueriesOnlyWithAnOpenProjectAndReportsTheQueryFailure) {
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);
  EXPECT_EQ(KxCheckServer(), 0);
  // The object is there but no project is open, so the answer is 0 without any query.
  EXPECT_EQ(journal->Matching("Command."), Calls{});
  first.state->connected = true;
  first.state->projectConnected = true;
  EXPECT_EQ(KxCheckServer(), 0);
  EXPECT_EQ(journal->Matching("Command."),
            (Calls{"Command.CommandText= SELECT SF_USER_LABEL FROM SYSTEM_FIELD WHERE SF_COLUMN_NAME = 'BG_BUG_ID'",
                   "Command.Execute()"}));
  // Only the execution of the query fails; the check then answers 2 and passes on the provider's
  // message unchanged.
  first.command->Fail(u"Execute", E_FAIL, u"ORA-03113: end-of-file on communication channel");
  EXPECT_EQ(KxCheckServer(), 2);
  EXPECT_EQ(LastError(), "ORA-03113: end-of-file on communication channel");
}

// Notes the calls it gets in a list owned by the test. Its answer 9 differs from the 0, 1 and 2
// that the check gives elsewhere in these tests, so seeing 9 proves that the back end's answer
// came through.
class RecordingBackEnd : public OldServerBackEnd {
 public:
  explicit RecordingBackEnd(Calls* calls) : calls_(calls) {}
  void KxServerRelease() override { calls_->push_back("release"); }
  int32_t KxCheckServer() override {
    calls_->push_back("check");
    return 9;
  }

 private:
  Calls* calls_;
};

TEST_F(HostedConnectionTest, WithTheSwitchSetReleaseAndCheckGoToTheBackEnd) {
  Calls calls;
  SetOldServerBackEnd(std::make_unique<RecordingBackEnd>(&calls));
  EXPECT_EQ(SetKxConnection(Hosted(first.object)), 0);
  // With a connected object, a release done by the library itself would leave a ReleaseConnection
  // in the journal; the empty journal below shows that none was made.
  first.state->connected = true;
  State().oldServer = true;
  EXPECT_EQ(KxCheckServer(), 9);
  KxServerRelease();
  EXPECT_EQ(calls, (Calls{"check", "release"}));
  EXPECT_EQ(journal->Calls(), Calls{});
  // The hosted object is still stored after the release, because only the back end was told of it.
  EXPECT_EQ(CurrentConnection(), static_cast<IDispatch*>(first.object));
  EXPECT_EQ(GetKxVersion(), 600);
}

}  // namespace
