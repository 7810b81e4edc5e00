// KxAPI_Disconnect and KxAPI_UnInitKxClient: the caches emptied, the held steps posted, the second
// connection released, the project closed and the object kept; E_UNEXPECTED counts as done.
#include <gtest/gtest.h>

#include "lookups/current_run.h"
#include "session_fixture.h"

namespace {

// Each test starts with a project open, so a disconnect has something to close.
class DisconnectTest : public brisquet_test::SessionTest {
 protected:
  void SetUp() override {
    brisquet_test::SessionTest::SetUp();
    connection.state->projectConnected = true;
  }
  // Shares the journal with the first connection but logs under the name Second, so ProjectCalls,
  // which matches the prefix "Connection.", leaves its calls out.
  kxtest::FakeConnection second{journal, u"Second"};
};

TEST_F(DisconnectTest, CachesStepsSecondConnectionAndProject) {
  kxtest::FakeRun run(journal, 3);
  // The step is only held at this point. The posted entry checked below has to come from the
  // disconnect.
  CurrentRun().add_step(kxtest::Dispatch(run.run.object), u"s", u"", u"", u"", 0, -50, 1.0);
  State().testSetIds = {u"a=1"};
  State().listCursor = kxtest::Dispatch(connection.object);
  second.state->connected = true;
  // Connected to the server but with no project open: the disconnect must then skip
  // Second.DisconnectProject and still release the connection.
  second.state->projectConnected = false;
  State().secondConnection = kxtest::Dispatch(second.object);
  bool stopped = false;
  // No thread is started here; the flag shows only that the disconnect calls the hook.
  State().stopConnectThread = [&stopped] { stopped = true; };

  EXPECT_EQ(KxAPI_Disconnect(), 0) << LastError();
  EXPECT_EQ(*(*run.lists)[0].posted, std::vector<size_t>{1});
  EXPECT_TRUE(State().testSetIds.empty());
  EXPECT_EQ(State().listCursor.vt, VT_EMPTY);
  EXPECT_EQ(journal->Matching("Second.DisconnectProject"), std::vector<std::string>{});
  EXPECT_EQ(journal->Matching("Second.ReleaseConnection"), std::vector<std::string>{"Second.ReleaseConnection()"});
  EXPECT_EQ(State().secondConnection.vt, VT_EMPTY);
  EXPECT_TRUE(stopped);
  // ProjectCalls also collects ReleaseConnection, so this exact match proves that the first
  // connection was not released.
  EXPECT_EQ(ProjectCalls(), std::vector<std::string>{"Connection.DisconnectProject()"});
  // The object and its server session stay.
  EXPECT_EQ(State().connection.vt, VT_DISPATCH);
  EXPECT_TRUE(connection.state->connected);
}

TEST_F(DisconnectTest, AnUnexpectedFailureCountsAsDoneAnotherIsReported) {
  // E_UNEXPECTED gives 0 and leaves no error text, while E_FAIL below gives 2 with the text of the
  // failure. The second disconnect still tries DisconnectProject, so the swallowed failure did not
  // make the module skip the call.
  connection.object->Fail(u"DisconnectProject", E_UNEXPECTED, u"session gone");
  EXPECT_EQ(KxAPI_Disconnect(), 0);
  EXPECT_EQ(LastError(), "");
  connection.object->Fail(u"DisconnectProject", E_FAIL, u"server down");
  EXPECT_EQ(KxAPI_Disconnect(), 2);
  EXPECT_EQ(LastError(), "server down");
}

TEST_F(DisconnectTest, UnInitEmptiesTheCachesAndLeavesTheConnections) {
  State().testSetIds = {u"a=1"};
  second.state->connected = true;
  State().secondConnection = kxtest::Dispatch(second.object);
  EXPECT_EQ(KxAPI_UnInitKxClient(), 0);
  EXPECT_TRUE(State().testSetIds.empty());
  // Unlike KxAPI_Disconnect, which empties this variant, the uninitialisation keeps the second
  // connection.
  EXPECT_EQ(State().secondConnection.vt, VT_DISPATCH);
  EXPECT_EQ(ProjectCalls(), std::vector<std::string>{});
}

TEST_F(DisconnectTest, ServerReleaseDisconnectsFirst) {
  // The project has to be closed while the connection still exists, so the order of the two calls
  // matters. Afterwards the module lets go of the object, which a plain disconnect keeps.
  KxServerRelease();
  EXPECT_EQ(ProjectCalls(),
            (std::vector<std::string>{"Connection.DisconnectProject()", "Connection.ReleaseConnection()"}));
  EXPECT_EQ(State().connection.vt, VT_EMPTY);
}

}  // namespace
