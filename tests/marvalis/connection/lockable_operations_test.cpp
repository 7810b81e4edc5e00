// An entity's server-side lock over the real transport and the loopback server: what is sent
// (and when nothing is), how the lock and state answers are read, the time-out rule on the test
// clock, the errors, and the local forgetting of a lock that another user holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/user_session.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/com/comvariant.h"
#include "marvalis/runtime/errors/published_error.h"
#include "runtime/containers/lockable.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/server/field_record.h"
#include "support/string_text.h"

namespace {

using kxtest::FieldItems;

// The cast is needed because the literal has its top bit set and is unsigned, while HRESULT is a
// signed 32-bit type.
constexpr HRESULT kLockedByAnother = static_cast<HRESULT>(0x800429E0);
constexpr HRESULT kObjectMissing = static_cast<HRESULT>(0x800429FE);
// In milliseconds, as KxAdvanceTestClock takes them: 59 * kMinute is 3,540,000.
constexpr ULONGLONG kMinute = 60 * 1000;

// Adds nothing to CLockable, so what the tests see is the behaviour of the base class alone.
class TestEntity : public CLockable {};

CComVariant Id(LONG number) { return CComVariant(number); }

std::u16string PublishedDescription() { return kx_test::TakePublishedError().description; }

// The lock answer of ObjectLock: the item `item` holds the lock record; `data`, when given, is
// the item `item` + "_DATA".
std::string LockAnswer(const std::string& item, const std::string& locked, const std::string& user,
                       const std::string& timeOutHours = "1", const std::string* data = nullptr) {
  // The answer is a record inside a record. LockAnswer("BUG_12", "N", "bob") gives one item BUG_12
  // whose value is itself a written record with LOCKED N, LK_USER bob, the machine bob-pc and a
  // time-out of 1 hour.
  FieldItems record = {{"LOCKED", locked},
                       {"LK_USER", user},
                       {"LK_CLIENT_MACHINE_NAME", user + "-pc"},
                       {"LK_LOCK_TIME_OUT", timeOutHours}};
  FieldItems answer = {{item, kxtest::WriteFieldRecord(record)}};
  // Without data the item is left out altogether, not written empty; the tests check what a grant
  // does to the caller's data in that case.
  if (data) answer.emplace_back(item + "_DATA", *data);
  return kxtest::WriteFieldRecord(answer);
}

// The state answer of IsObjectLocked.
std::string StateAnswer(const std::string& locked, const std::string& user, const std::string& lockedByMe) {
  // A flat record, unlike the lock answer, and without a time-out item. That is why an entity
  // refreshed from it has a time-out of 0 hours.
  return kxtest::WriteFieldRecord(
      {{"LOCKED", locked}, {"LK_USER", user}, {"LK_CLIENT_MACHINE_NAME", user + "-pc"}, {"LOKEDBYME", lockedByMe}});
}

// Lock and Unlock default to defect 12, the entity that request_ names. Answers are queued, so a
// test has to enqueue one before the call that consumes it. The out data is a member: a second
// lock in the same test starts from what the first one left there.
class LockTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // The session's user is "alice".
  HRESULT Lock(TestEntity& entity, const CBstr& table = u"BUG", const VARIANT& id = Id(12)) {
    return entity.LockObject(ServerLink(), table, id, data_, request_);
  }
  HRESULT Unlock(TestEntity& entity, const CBstr& table = u"BUG", const VARIANT& id = Id(12)) {
    return entity.UnLockObject(ServerLink(), table, id);
  }
  void EnqueueLock(const std::string& answer) { Server().Enqueue("ObjectLock", kxtest::TextAnswer(answer)); }
  // The request record the n-th call of function sent.
  FieldItems Sent(const std::string& function, size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    // Too few calls give an empty record, so the comparison in the test fails instead of an index
    // running past the end.
    if (calls.size() <= n || calls[n].arguments.empty()) return {};
    return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
  }

  // The preset text tells data that was never written ("untouched") from data that was emptied by
  // a grant.
  CBstr data_ = u"untouched";
  // Passed to LockObject unchanged whatever table and id a test uses; those two decide under which
  // item the answer is looked up.
  const CBstr request_ = u"{\r\nTYPE:BUG,\r\nKEY:12\r\n}\r\n";
};

TEST_F(LockTest, AConditionLocksAndUnlocksWithoutARequest) {
  // Both spellings are tried because the table name is recognised without regard to case.
  for (const CBstr& table : {CBstr(u"CONDITION"), CBstr(u"condition")}) {
    TestEntity entity;
    EXPECT_EQ(Lock(entity, table), S_OK);
    // No server lock was taken, yet the entity does not count as stale, so a condition gives no
    // cause to ask for the lock again.
    EXPECT_FALSE(entity.IsLockStale(table, ServerLink()));
    EXPECT_EQ(Unlock(entity, table), S_OK);
  }
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 0u);
}

TEST_F(LockTest, AGrantIsReadUnderTheTableAndIdItemForEveryFormOfTheId) {
  struct Case {
    const char* name;
    CComVariant id;
  };
  // All three forms have the key 12, so each has to find its lock under the item BUG_12.
  const Case cases[] = {
      {"number", Id(12)},
      {"decimal text", CComVariant(u"12")},
      {"extensible id text", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12")},
  };
  const std::string data = "{\r\nBG_SUMMARY:x\r\n}\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEntity entity;
    // An item of another defect first: only BUG_12 is read.
    FieldItems answer = {{"BUG_13", kxtest::WriteFieldRecord({{"LOCKED", "N"}, {"LK_USER", "bob"}})}};
    // The built answer is read back into items so that it can be joined with the BUG_13 item in
    // one record.
    FieldItems granted = kxtest::ReadFieldRecord(LockAnswer("BUG_12", "Y", "alice", "2", &data));
    answer.insert(answer.end(), granted.begin(), granted.end());
    EnqueueLock(kxtest::WriteFieldRecord(answer));
    // Drops the calls of the previous case, so the count of 1 and the index 0 below refer to this
    // case.
    Server().ClearCalls();
    ASSERT_EQ(Lock(entity, u"BUG", c.id), S_OK) << KxToUtf8(PublishedDescription());
    EXPECT_TRUE(entity.IsLocked());
    EXPECT_FALSE(entity.IsHeldByAnother());
    EXPECT_EQ(kxtest::Text(entity.LockUser()), u"alice");
    EXPECT_EQ(kxtest::Text(entity.LockMachine()), u"alice-pc");
    EXPECT_EQ(entity.LockTimeOutHours(), 2);
    EXPECT_EQ(kxtest::Text(data_), KxFromUtf8(data));
    ASSERT_EQ(Server().CallCount("ObjectLock"), 1u);
    EXPECT_EQ(KxFromUtf8(Server().CallsOf("ObjectLock")[0].arguments.at(0).value), kxtest::Text(request_))
        << "the caller's lock request goes out as it is";
  }
}

TEST_F(LockTest, AnAnswerWithoutTheEntitysItemFailsAndLeavesTheStateAsItWas) {
  TestEntity entity;
  // The only item is a refusal for another defect. Were it taken for defect 12, the entity would
  // end up held by bob.
  EnqueueLock(LockAnswer("BUG_13", "N", "bob"));
  EXPECT_EQ(Lock(entity), E_UNEXPECTED);
  EXPECT_EQ(PublishedDescription(), u"The lock answer holds no item BUG_12.");
  EXPECT_FALSE(entity.IsLocked());
  EXPECT_FALSE(entity.IsHeldByAnother());
  EXPECT_TRUE(entity.LockUser().IsEmpty());
  // A text that is no record at all ends in the same error as a record without the item.
  EnqueueLock("not a record");
  EXPECT_EQ(Lock(entity), E_UNEXPECTED);
  EXPECT_FALSE(entity.IsLocked());
}

TEST_F(LockTest, ARefusalNamesTheHolderAndLeavesTheEntityLockedByAnother) {
  TestEntity entity;
  const std::string data = "server data";
  // The refusal carries a data item on purpose, to show that it is not copied out.
  EnqueueLock(LockAnswer("BUG_12", "N", "bob", "1", &data));
  EXPECT_EQ(Lock(entity), kLockedByAnother);
  EXPECT_EQ(PublishedDescription(), u"The Object is locked by : bob");
  // IsLocked says that somebody holds the lock, not that this session does; IsHeldByAnother makes
  // that difference.
  EXPECT_TRUE(entity.IsLocked());
  EXPECT_TRUE(entity.IsHeldByAnother());
  EXPECT_EQ(kxtest::Text(entity.LockUser()), u"bob");
  EXPECT_EQ(kxtest::Text(data_), u"untouched") << "a refusal hands out no data";
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 0);
  // Held by another is never reused: the next lock asks again, and this time wins.
  EnqueueLock(LockAnswer("BUG_12", "yes", "alice"));
  // The grant is written "yes" here, which is read as a grant just like "Y".
  EXPECT_EQ(Lock(entity), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 2u);
  EXPECT_FALSE(entity.IsHeldByAnother());
  EXPECT_TRUE(data_.IsEmpty()) << "a grant without data item empties the out data";
}

TEST_F(LockTest, ServerErrorsBecomeTheEntitysErrors) {
  TestEntity entity;
  Server().Enqueue("ObjectLock", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800429FEu), "gone")}});
  EXPECT_EQ(Lock(entity), kObjectMissing);
  // For this code the entity publishes a fixed text of its own, and the server's "gone" does not
  // appear in it.
  EXPECT_EQ(PublishedDescription(), u"The object does not exists.");
  Server().Enqueue("ObjectLock", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040DEAu), "busy db")}});
  EXPECT_EQ(Lock(entity), static_cast<HRESULT>(0x80040DEAu));
  // Other codes pass through unchanged, and the server's own text stays part of the description.
  EXPECT_NE(PublishedDescription().find(u"busy db"), std::u16string::npos);
  EXPECT_FALSE(entity.IsLocked());
}

TEST_F(LockTest, ACustomizationGrantLeavesTheOutDataUntouched) {
  TestEntity entity;
  const std::string data = "customization data";
  for (const CBstr& table : {CBstr(u"CUSTOMIZATION"), CBstr(u"Customization")}) {
    // The table keeps the caller's spelling in the item name: the second pass looks for
    // Customization_0, and the unlock request below sends Customization as well.
    EnqueueLock(LockAnswer(KxToUtf8(kxtest::Text(table)) + "_0", "Y", "alice", "1", &data));
    EXPECT_EQ(entity.LockObject(ServerLink(), table, Id(0), data_, request_), S_OK);
    // The grant did carry a data item, here CUSTOMIZATION_0_DATA or Customization_0_DATA, so it
    // was skipped because of the table and not because it was missing.
    EXPECT_EQ(kxtest::Text(data_), u"untouched");
    EXPECT_TRUE(entity.IsLocked());
    Server().Enqueue("ObjectUnlock", kxtest::EmptyAnswer());
    ASSERT_EQ(entity.UnLockObject(ServerLink(), table, Id(0)), S_OK);
    EXPECT_EQ(Sent("ObjectUnlock"), (FieldItems{{"TYPE", KxToUtf8(kxtest::Text(table))}, {"KEY", "0"}}));
    // Cleared so that Sent, which reads call 0 by default, sees the unlock request of the next
    // pass.
    Server().ClearCalls();
  }
}

TEST_F(LockTest, UnlockingSendsTheKeyRequestOnlyForALock) {
  TestEntity entity;
  // Unlocking an entity that holds no lock is not an error; S_FALSE tells the caller that nothing
  // was done.
  EXPECT_EQ(Unlock(entity), S_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 0u);

  EnqueueLock(LockAnswer("BUG_12", "Y", "alice"));
  ASSERT_EQ(Lock(entity, u"BUG", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12")), S_OK);
  Server().Enqueue("ObjectUnlock", kxtest::EmptyAnswer());
  EXPECT_EQ(Unlock(entity, u"BUG", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12")), S_OK);
  // The request is built from the number of the extensible id, so the server gets 12 and not the
  // whole id text.
  EXPECT_EQ(Sent("ObjectUnlock"), (FieldItems{{"TYPE", "BUG"}, {"KEY", "12"}}));
  EXPECT_FALSE(entity.IsLocked());
  EXPECT_TRUE(entity.LockUser().IsEmpty());
  // A successful unlock clears the holder and the time-out along with the locked state, so nothing
  // of the old lock can count as fresh later.
  EXPECT_EQ(entity.LockTimeOutHours(), 0);
}

TEST_F(LockTest, AFailedUnlockKeepsTheLock) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice"));
  ASSERT_EQ(Lock(entity), S_OK);
  Server().Enqueue("ObjectUnlock", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040DEBu), "no")}});
  EXPECT_EQ(Unlock(entity), static_cast<HRESULT>(0x80040DEBu));
  // The local state is cleared only once the server has accepted the unlock. After a failure the
  // entity still knows its lock and can try again.
  EXPECT_TRUE(entity.IsLocked());
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 1);
}

TEST_F(LockTest, AnotherUsersLockReportedByTheServerIsForgottenWithoutARequest) {
  TestEntity entity;
  Server().Enqueue("IsObjectLocked", kxtest::TextAnswer(StateAnswer("Y", "bob", "N")));
  VARIANT_BOOL locked = VARIANT_FALSE;
  // The entity has no fresh lock of its own, so the question goes to the server and the answer
  // becomes the entity's state.
  ASSERT_EQ(entity.get_IsLocked(&locked, ServerLink(), u"BUG", Id(12)), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_TRUE(entity.IsHeldByAnother());
  EXPECT_EQ(Sent("IsObjectLocked"), (FieldItems{{"TYPE", "BUG"}, {"KEY", "12"}}));
  // Only the local record of the lock is dropped. Success here does not mean that bob's lock on
  // the server is gone.
  EXPECT_EQ(Unlock(entity), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 0u);
  EXPECT_FALSE(entity.IsLocked());
  EXPECT_TRUE(entity.LockUser().IsEmpty());
}

TEST_F(LockTest, TheStateAnswerReplacesTheStateWithATimeOutOfZero) {
  struct Case {
    const char* name;
    std::string answer;
    VARIANT_BOOL locked;
    bool heldByAnother;
    std::u16string user;
  };
  // LOKEDBYME decides who holds the lock, not the user name: alice with "N" is another session of
  // the same user and counts as held by another. The last answer has no user item, so the holder's
  // name has to become empty.
  const Case cases[] = {
      {"this session's lock", StateAnswer("Y", "alice", "Y"), VARIANT_TRUE, false, u"alice"},
      {"the same user in another session", StateAnswer("Y", "alice", "N"), VARIANT_TRUE, true, u"alice"},
      {"another user", StateAnswer("Y", "bob", "N"), VARIANT_TRUE, true, u"bob"},
      {"nobody", kxtest::WriteFieldRecord({{"LOCKED", "N"}}), VARIANT_FALSE, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEntity entity;
    // A refused lock first, so that the state answer has something to replace.
    EnqueueLock(LockAnswer("BUG_12", "N", "carol", "5"));
    ASSERT_EQ(Lock(entity), kLockedByAnother);
    Server().Enqueue("IsObjectLocked", kxtest::TextAnswer(c.answer));
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so an output left unwritten fails for every case.
    VARIANT_BOOL locked = 7;
    ASSERT_EQ(entity.get_IsLocked(&locked, ServerLink(), u"BUG", Id(12)), S_OK);
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(entity.IsHeldByAnother(), c.heldByAnother);
    EXPECT_EQ(kxtest::Text(entity.LockUser()), c.user);
    // Carol's 5 hours from the refused lock must not survive: the state answer has no time-out
    // item, and the old value would lend its age limit to a different holder.
    EXPECT_EQ(entity.LockTimeOutHours(), 0);
    EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 0) << "a time-out of 0 is never fresh";
  }
}

TEST_F(LockTest, AFreshLockOfMineIsReportedWithoutARequest) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "Y", "ALICE"));
  ASSERT_EQ(Lock(entity), S_OK);
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 1) << "the user name is compared without case";
  VARIANT_BOOL locked = VARIANT_FALSE;
  // No state answer is queued. The lock is fresh and the session's own, so both this call and
  // GetLockParams answer from what the entity stored at the grant.
  EXPECT_EQ(entity.get_IsLocked(&locked, ServerLink(), u"BUG", Id(12)), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  BSTR user = nullptr;
  BSTR machine = nullptr;
  EXPECT_EQ(entity.GetLockParams(&user, &machine, ServerLink(), u"BUG", Id(12)), S_OK);
  EXPECT_EQ(kxtest::TakeText(user), u"ALICE");
  EXPECT_EQ(kxtest::TakeText(machine), u"ALICE-pc");
  EXPECT_EQ(Server().CallCount("IsObjectLocked"), 0u);
  // A null out pointer is refused even though the entity could answer; for GetLockParams one null
  // of the two is enough.
  EXPECT_EQ(entity.get_IsLocked(nullptr, ServerLink(), u"BUG", Id(12)), E_POINTER);
  EXPECT_EQ(entity.GetLockParams(nullptr, &machine, ServerLink(), u"BUG", Id(12)), E_POINTER);
}

TEST_F(LockTest, AFailedRefreshStillHandsOutTheLastKnownHolder) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "N", "bob"));
  ASSERT_EQ(Lock(entity), kLockedByAnother);
  Server().Enqueue("IsObjectLocked", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040DECu), "down")}});
  CBstr user = u"old";
  CBstr machine = u"old";
  // The CBstr form returns the error and still fills in the stored holder, so a caller can name
  // bob while the server is down. The old texts in the outputs are replaced.
  EXPECT_EQ(entity.GetLockUserAndMachine(user, machine, ServerLink(), u"BUG", Id(12)),
            static_cast<HRESULT>(0x80040DECu));
  EXPECT_EQ(kxtest::Text(user), u"bob");
  EXPECT_EQ(kxtest::Text(machine), u"bob-pc");

  Server().Enqueue("IsObjectLocked", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040DECu), "down")}});
  BSTR userOut = SysAllocString(u"stale");
  BSTR machineOut = SysAllocString(u"stale");
  // The call sets both outputs to null without freeing what they pointed to, so the test keeps the
  // incoming strings here and frees them itself.
  BSTR userIn = userOut;
  BSTR machineIn = machineOut;
  EXPECT_EQ(entity.GetLockParams(&userOut, &machineOut, ServerLink(), u"BUG", Id(12)),
            static_cast<HRESULT>(0x80040DECu));
  EXPECT_EQ(userOut, nullptr) << "no string is handed out with a failure";
  EXPECT_EQ(machineOut, nullptr);
  SysFreeString(userIn);
  SysFreeString(machineIn);
}

TEST_F(LockTest, AnIdWithoutTextIsRefusedBeforeAnythingIsSent) {
  TestEntity entity;
  // A usable answer is waiting, so a refresh that did send its request would succeed and be caught
  // by the checks below.
  Server().Enqueue("IsObjectLocked", kxtest::TextAnswer(StateAnswer("Y", "bob", "N")));
  EXPECT_EQ(entity.RefreshLockState(ServerLink(), u"BUG", CComVariant()), E_INVALIDARG);
  EXPECT_EQ(PublishedDescription(), u"The object's id is empty.");
  EXPECT_EQ(Server().CallCount("IsObjectLocked"), 0u);
  // A lock taken on the server whose answer could not be filed would be held with nobody knowing.
  EXPECT_EQ(Lock(entity, u"BUG", CComVariant()), E_INVALIDARG);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
  EXPECT_FALSE(entity.IsLocked());
}

// The time-out rule on the test clock.
class LockTimeOutTest : public LockTest {
 protected:
  // The login in LockTest::SetUp runs before the test clock is installed, and TearDown undoes the
  // two in reverse order.
  void SetUp() override {
    LockTest::SetUp();
    KxInstallTestClock();
  }
  void TearDown() override {
    KxUninstallTestClock();
    LockTest::TearDown();
  }
};

TEST_F(LockTimeOutTest, ALockOfMineIsReusedWithinItsTimeOutAndAskedForAgainAfter) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice", "1"));
  ASSERT_EQ(Lock(entity), S_OK);
  KxAdvanceTestClock(59 * kMinute);
  // Only one answer was queued and it is used up, so this S_OK comes from the stored lock.
  EXPECT_EQ(Lock(entity), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u) << "59 minutes into a one-hour lock";
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 1);
  // 59 + 2 = 61 minutes, just past the one hour the answer granted.
  KxAdvanceTestClock(2 * kMinute);
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 0);
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice", "1"));
  EXPECT_EQ(Lock(entity), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 2u) << "61 minutes into a one-hour lock";
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 1) << "the new answer starts a new hour";
}

TEST_F(LockTimeOutTest, ALockReadBeforeTheWallClockWasSetBackIsAskedForAgain) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice", "1"));
  ASSERT_EQ(Lock(entity), S_OK);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  SYSTEMTIME earlier = now;
  earlier.wYear = static_cast<WORD>(now.wYear - 1);
  // The day is capped at 28 because 29 February does not exist in the year before a leap year, and
  // setting the clock to such a date would fail. The explicit WORD is needed since 28 is an int.
  earlier.wDay = std::min<WORD>(now.wDay, 28);
  ASSERT_TRUE(KxSetTestClockSystemTime(&earlier));
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 0) << "a lock read a year from now has no known age";
  // With an unknown age the lock is not reused, so the next Lock needs an answer of its own, and
  // that answer is dated by the clock as it now stands.
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice", "1"));
  EXPECT_EQ(Lock(entity), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 2u);
  EXPECT_EQ(entity.IsLockedByMe(ServerLink()), 1);
}

TEST_F(LockTimeOutTest, OnlyALockOfTheSessionsUserWithATimeOutIsReused) {
  struct Case {
    const char* name;
    std::string user;
    std::string timeOut;
  };
  // In all four cases the server grants the lock, and Lock succeeds. What fails is the reuse: the
  // name is not the session's user, or the time-out is not a positive number of hours ("soon"
  // cannot be read as one).
  const Case cases[] = {{"another user's name", "bob", "1"},
                        {"no time-out", "alice", "0"},
                        {"a negative time-out", "alice", "-3"},
                        {"an unreadable time-out", "alice", "soon"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEntity entity;
    Server().ClearCalls();
    EnqueueLock(LockAnswer("BUG_12", "Y", c.user, c.timeOut));
    ASSERT_EQ(Lock(entity), S_OK);
    // The second Lock follows at once, so age plays no part; it consumes this answer because the
    // stored lock does not qualify for reuse.
    EnqueueLock(LockAnswer("BUG_12", "Y", c.user, c.timeOut));
    ASSERT_EQ(Lock(entity), S_OK);
    EXPECT_EQ(Server().CallCount("ObjectLock"), 2u);
    EXPECT_TRUE(entity.IsLockStale(u"BUG", ServerLink()));
  }
}

TEST_F(LockTimeOutTest, AnotherSessionsLockOfTheSameUserIsReleasedOnlyWithinItsTimeOut) {
  // A refused lock naming the session's own user (another session of alice) holding for 1 hour.
  for (const ULONGLONG minutes : {60ull, 61ull}) {
    SCOPED_TRACE(minutes);
    TestEntity entity;
    Server().ClearCalls();
    // The "N" makes this a lock held by another although the name is the session's own user. The
    // name is what later allows the unlock request to be sent.
    EnqueueLock(LockAnswer("BUG_12", "N", "alice", "1"));
    ASSERT_EQ(Lock(entity), kLockedByAnother);
    KxAdvanceTestClock(minutes * kMinute);
    Server().Enqueue("ObjectUnlock", kxtest::EmptyAnswer());
    // Both passes succeed and leave the entity unlocked. At 60 minutes the server is asked to
    // release the lock; at 61 the entity just forgets it.
    EXPECT_EQ(Unlock(entity), S_OK);
    EXPECT_EQ(Server().CallCount("ObjectUnlock"), minutes <= 60 ? 1u : 0u);
    EXPECT_FALSE(entity.IsLocked());
  }
}

// IsLockedByMe answers 1 when the question itself fails, and logs why.
TEST_F(LockTest, IsLockedByMeAnswersOneWhenTheSessionUserCannotBeRead) {
  TestEntity entity;
  EnqueueLock(LockAnswer("BUG_12", "Y", "alice"));
  ASSERT_EQ(Lock(entity), S_OK);
  CLogMQ queue(CLogMQ::kEverything);
  CLogMQ* previous = g_pLogMQ;
  // The global log queue points at a local object for the length of the call and has to be put
  // back before that object is destroyed. The check in between is an EXPECT, because a failed
  // ASSERT would return before the old queue is restored.
  g_pLogMQ = &queue;
  CRemApiLinkXPtr withoutSession;
  EXPECT_EQ(entity.IsLockedByMe(withoutSession), 1);
  g_pLogMQ = previous;
  CBstr logged;
  // Takes as many entries as the queue holds, so the searches below cover everything that was
  // logged during the call.
  queue.TakeBatch(queue.Size(), logged);
  EXPECT_NE(kxtest::Text(logged).find(u"CLockable::IsLockedByMe"), std::u16string::npos) << KxToUtf8(kxtest::Text(logged));
  EXPECT_NE(kxtest::Text(logged).find(u"Project is not connected."), std::u16string::npos);
  // On the same failure the two questions lean in opposite directions: IsLockedByMe answers 1,
  // while IsLockStale answers true. A caller must not derive one from the other.
  EXPECT_TRUE(entity.IsLockStale(u"BUG", withoutSession)) << "nothing is known to be ours without a session";
}

}  // namespace
