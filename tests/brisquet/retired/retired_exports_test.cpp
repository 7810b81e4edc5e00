// The retired exports answer 2 and clear the last error text, whatever a failing export left, and
// touch neither their outputs, the connection nor the old-server back end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "exports_fixture.h"
#include "frame/old_server.h"

namespace {

// A back end that counts the calls of its server check, the counterpart an export of the frame's
// course would ask first.
class WatchingBackEnd : public OldServerBackEnd {
 public:
  // The counter is shared with the test, because the back end itself is handed over for good and
  // the test still has to read the count at the end.
  explicit WatchingBackEnd(std::shared_ptr<int> calls) : calls_(std::move(calls)) {}
  // Counts first, then answers 77, a value no retired export gives, so an export that passed this
  // answer on would also fail the check for 2.
  int32_t KxCheckServer() override { return ++*calls_, 77; }

 private:
  std::shared_ptr<int> calls_;
};

// One signature for exports of different shapes: each call uses the buffer or the number if its
// export has such an output and ignores the rest, so one loop can run them all.
struct RetiredCase {
  const char* name;
  std::function<int32_t(char* buffer, int32_t* number)> call;
};

// Both tests walk this table, so an export added here is covered by each of them. HostListMove has
// two text outputs and gets the second half of the buffer for the other, which is why callers must
// pass at least 1024 characters.
const RetiredCase kRetired[] = {
    {"UserExists", [](char*, int32_t*) { return KxAPI_UserExists("u"); }},
    {"CreateUser", [](char*, int32_t*) { return KxAPI_CreateUser("u"); }},
    {"SetUserValue", [](char*, int32_t*) { return KxAPI_SetUserValue("u", "f", "v"); }},
    {"GetUserValue", [](char* b, int32_t*) { return KxAPI_GetUserValue("u", "f", b); }},
    {"GetUserFieldSize", [](char*, int32_t* n) { return KxAPI_GetUserFieldSize("f", n); }},
    {"CreateUserList", [](char*, int32_t* n) { return KxAPI_CreateUserList("select", n); }},
    {"UserListMove", [](char* b, int32_t*) { return KxAPI_UserListMove(1, b); }},
    {"HGroupExists", [](char*, int32_t*) { return KxAPI_HGroupExists("g"); }},
    {"DeleteHGroup", [](char*, int32_t*) { return KxAPI_DeleteHGroup("g"); }},
    {"CreateHGroup", [](char*, int32_t*) { return KxAPI_CreateHGroup("g"); }},
    {"CreateHGroupList", [](char*, int32_t* n) { return KxAPI_CreateHGroupList("select", n); }},
    {"HGroupListMove", [](char* b, int32_t*) { return KxAPI_HGroupListMove(1, b); }},
    {"HostExists", [](char*, int32_t*) { return KxAPI_HostExists("h"); }},
    {"DeleteHost", [](char*, int32_t*) { return KxAPI_DeleteHost("h"); }},
    {"CreateHost", [](char*, int32_t*) { return KxAPI_CreateHost("h", "d", "r"); }},
    {"CreateHostList", [](char*, int32_t* n) { return KxAPI_CreateHostList("select", n); }},
    {"HostListMove", [](char* b, int32_t*) { return KxAPI_HostListMove(1, b, b + 512); }},
    {"AddHostToGroup", [](char*, int32_t*) { return KxAPI_AddHostToGroup("g", "h"); }},
    {"DeleteHostFromGroup", [](char*, int32_t*) { return KxAPI_DeleteHostFromGroup("h", "g"); }},
    {"DeleteHostFromAllGroups", [](char*, int32_t*) { return KxAPI_DeleteHostFromAllGroups("h"); }},
    {"CreateHostInGroupList", [](char*, int32_t* n) { return KxAPI_CreateHostInGroupList("select", n); }},
    {"HostInGroupListMove", [](char* b, int32_t*) { return KxAPI_HostInGroupListMove(1, b); }},
    {"HostInGroupExists", [](char*, int32_t*) { return KxAPI_HostInGroupExists("g", "h"); }},
    {"GetHostDescription", [](char* b, int32_t*) { return KxAPI_GetHostDescription("h", b); }},
    {"GetHostRexServer", [](char* b, int32_t*) { return KxAPI_GetHostRexServer("h", b); }},
    {"TreeMoveNodeID", [](char*, int32_t*) { return KxAPI_TreeMoveNodeID(3, 4); }},
    {"TreeMoveNodePath", [](char*, int32_t*) { return KxAPI_TreeMoveNodePath("A\\b", "C"); }},
};

class RetiredExportsTest : public brisquet_test::ExportsTest {
 protected:
  // A real failure's text: a test that is not there.
  void FailAnExport() {
    // The failing export answers 2 just as the retired ones do, so the return value cannot tell
    // them apart; the error text is what the tests compare.
    tests.object->Fail(u"Item", E_FAIL, u"no such test");
    char value[1024];
    ASSERT_EQ(KxAPI_GetTestValue(5, "TS_NAME", value), 2);
    // Without a text here, finding it empty later would prove nothing. A failed ASSERT leaves only
    // this helper: the calling loop goes on, with the test marked as failed.
    ASSERT_FALSE(State().lastError.empty());
  }
  // Runs every retired export after a failure; each answers 2, leaves its outputs and clears the
  // text that the failure set.
  void ExpectEveryExportRetired() {
    for (const RetiredCase& retired : kRetired) {
      SCOPED_TRACE(retired.name);
      // Done anew in each round, because the retired export of the round before has cleared the
      // text.
      FailAnExport();
      char buffer[1024];
      // Fills all 1023 characters before the terminator, so that even a single written byte, such
      // as the terminator of an empty result, changes the comparison below. The second half used
      // by HostListMove is covered too.
      std::memset(buffer, 'Z', sizeof buffer - 1);
      buffer[sizeof buffer - 1] = '\0';
      // A start value other than 0, so that an export setting its count to 0 would be noticed.
      int32_t number = 41;
      // Must come after the failing export, whose own calls to the object model would otherwise be
      // counted against the retired one.
      journal->Clear();
      EXPECT_EQ(retired.call(buffer, &number), 2);
      // The object model was asked nothing.
      EXPECT_TRUE(journal->Calls().empty());
      EXPECT_EQ(std::string(buffer), std::string(sizeof buffer - 1, 'Z'));
      EXPECT_EQ(number, 41);
      EXPECT_EQ(LastError(), "");
    }
  }
};

TEST_F(RetiredExportsTest, EveryExportAnswers2AndClearsTheFailuresText) {
  ExpectEveryExportRetired();
}

// With the old-server switch on and a back end in place, an export that took the usual course
// would ask the server check first and raise the count.
TEST_F(RetiredExportsTest, TheOldServerSwitchIsNotLookedAt) {
  auto calls = std::make_shared<int>(0);
  SetOldServerBackEnd(std::make_unique<WatchingBackEnd>(calls));
  State().oldServer = true;
  for (const RetiredCase& retired : kRetired) {
    SCOPED_TRACE(retired.name);
    // The text is set directly instead of through a failing export, so that no other export runs
    // in this loop and the count belongs to the retired ones alone.
    State().lastError = u"earlier";
    char buffer[1024] = "kept";
    int32_t number = 41;
    EXPECT_EQ(retired.call(buffer, &number), 2);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(number, 41);
    EXPECT_EQ(LastError(), "");
  }
  // Checked once after the loop: a single question from any of the exports would leave it above 0.
  EXPECT_EQ(*calls, 0);
}

}  // namespace
