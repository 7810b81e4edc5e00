// With the old-server switch set the session exports hand their calls to the back end; the
// uninitialisation does not look at the switch.
#include <gtest/gtest.h>

#include "frame/old_server.h"
#include "lookups/entity_lookups.h"
#include "session_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Records each call it overrides in a list. Exports it does not override get the base class's
// answer, which is how the test reaches the "not supported" result.
class SessionBackEnd : public OldServerBackEnd {
 public:
  // Keeps only the pointer, so the list belongs to the test and must outlive the calls. The back
  // end itself is handed over to the module.
  explicit SessionBackEnd(Calls* calls) : calls_(calls) {}
  // The password is left unnamed and stays out of the recorded text.
  int32_t KxAPI_Connect(const char* dbPath, const char* repository, const char* user, const char*) override {
    calls_->push_back(std::string("connect ") + dbPath + " " + repository + " " + user);
    return 0;
  }
  int32_t KxAPI_Disconnect() override {
    calls_->push_back("disconnect");
    return 0;
  }
  int32_t KxAPI_CreateKxDatabasesList(int32_t* count) override {
    *count = 4;
    calls_->push_back("list");
    return 0;
  }
  int32_t KxAPI_GetDatabaseNameFromList(int32_t index, char* buffer) override {
    calls_->push_back("name " + std::to_string(index));
    // Leaves the caller a valid empty string.
    buffer[0] = 0;
    return 0;
  }
  std::string GetOldServerUserName() override { return "olduser"; }

 private:
  Calls* calls_;
};

// Keeps the fake connection installed, so any call that passes the back end by would show up in
// the journal.
class OldServerSessionTest : public brisquet_test::SessionTest {};

TEST_F(OldServerSessionTest, TheSessionExportsGoToTheBackEnd) {
  Calls calls;
  SetOldServerBackEnd(std::make_unique<SessionBackEnd>(&calls));
  State().oldServer = true;
  // Filled in beforehand to show at the end that the caches are emptied with the switch still set.
  State().testSetIds = {u"a=1"};
  int32_t count = 0;
  char buffer[1024];
  EXPECT_EQ(KxAPI_Connect("Billing", "C:\\repo", "bob", "pw"), 0);
  EXPECT_EQ(KxAPI_CreateKxDatabasesList(&count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(KxAPI_GetDatabaseNameFromList(2, buffer), 0);
  EXPECT_EQ(KxAPI_Disconnect(), 0);
  EXPECT_EQ(calls, (Calls{"connect Billing C:\\repo bob", "list", "name 2", "disconnect"}));
  // The back end serves no records: its answer and text.
  int32_t length = sizeof buffer;
  // This export is not among the overrides, so 556 and its text come from OldServerBackEnd.
  EXPECT_EQ(KxAPI_CreateKxDatabasesListEx(&length, buffer), 556);
  EXPECT_EQ(State().lastError, u"KxAPI_CreateKxDatabasesListEx is not supported by the old-server back end.");
  std::u16string user;
  GetCurrentUserName(user);
  // The name comes from the back end, not from bob, who was passed to the connect.
  EXPECT_EQ(user, u"olduser");
  EXPECT_EQ(journal->Calls(), Calls{});
  // The uninitialisation still empties the caches itself.
  EXPECT_EQ(KxAPI_UnInitKxClient(), 0);
  EXPECT_TRUE(State().testSetIds.empty());
  // Still the four calls from before, so the uninitialisation did not reach the back end.
  EXPECT_EQ(calls.size(), 4u);
}

}  // namespace
