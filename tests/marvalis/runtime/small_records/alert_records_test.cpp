// Cached alert records and the alert list's owner as it is made and destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "defects/alerts/alert_manager_part.h"
#include "support/string_text.h"

namespace {

// Expects exactly what Sample() passes, so the two must change together. The keys span ordinary,
// negative and largest 32-bit values, which a narrower or unsigned member would fail to keep.
void ExpectRecord(const CAlertRecord& r) {
  EXPECT_EQ(r.id_, 11);
  EXPECT_EQ(r.alertType_, 2);
  EXPECT_EQ(r.status_, 1);
  EXPECT_EQ(kxtest::Text(r.description_), u"Requirement changed");
  EXPECT_EQ(kxtest::Text(r.date_), u"2024-03-05");
  EXPECT_EQ(r.key1_, 100);
  EXPECT_EQ(r.key2_, -1);
  EXPECT_EQ(r.key3_, 0x7FFFFFFF);
  EXPECT_EQ(kxtest::Text(r.entityType_), u"REQ");
}

CAlertRecord Sample() { return CAlertRecord(11, 2, 1, u"Requirement changed", u"2024-03-05", 100, -1, 0x7FFFFFFF, u"REQ"); }

// The target of the assignment starts with zeros and empty texts, so a member that the assignment
// skipped would show up in ExpectRecord.
TEST(AlertRecordTest, BuiltFromItsNineValuesAndCopiedMemberByMember) {
  CAlertRecord record = Sample();
  ExpectRecord(record);
  CAlertRecord copy(record);
  ExpectRecord(copy);
  CAlertRecord assigned(0, 0, 0, u"", u"", 0, 0, 0, u"");
  assigned = record;
  ExpectRecord(assigned);
  copy.description_ = u"other";
  copy.entityType_ = u"BUG";
  ExpectRecord(record);  // the copy is independent
}

// The using-declarations make the inherited members public here, so the tests can read and fill
// them directly. The class adds no state of its own.
class Manager : public CBaseAlertAndFollowUpManager {
 public:
  using CBaseAlertAndFollowUpManager::alertList_;
  using CBaseAlertAndFollowUpManager::listCount_;
  using CBaseAlertAndFollowUpManager::lock_;
  using CBaseAlertAndFollowUpManager::text_;
};

TEST(AlertManagerBaseTest, MadeEmpty) {
  Manager manager;
  EXPECT_TRUE(manager.alertList_.empty());
  EXPECT_EQ(manager.listCount_, 0);
  EXPECT_TRUE(manager.text_.IsEmpty());
}

TEST(AlertManagerBaseTest, DestroyedWithItsRecords) {
  // Leak checking sees any record or string left behind.
  auto* manager = new Manager;
  // Filling the list directly does not touch listCount_, so the next line sets it to the same
  // three.
  for (int i = 0; i < 3; ++i) manager->alertList_.push_back(Sample());
  manager->listCount_ = 3;
  manager->text_ = u"AT_ALERT_TYPE = 2";
  delete manager;
}

TEST(AlertManagerBaseTest, TheLockKeepsOtherThreadsOut) {
  Manager manager;
  // -1 means that no thread has reported yet, 0 that the lock was refused and 1 that it was
  // entered.
  std::atomic<int> entered{-1};
  {
    CBaseAlertAndFollowUpManager::CLockGuard guard(manager);
    // A critical section lets its owning thread enter again, so only a second thread can show that
    // the guard holds it. The try returns at once, so the join cannot deadlock.
    std::thread other([&] {
      BOOL got = TryEnterCriticalSection(&manager.lock_);
      if (got) LeaveCriticalSection(&manager.lock_);
      entered = got ? 1 : 0;
    });
    // The join has to stay inside the guard's scope, or the attempt could run after the lock was
    // released.
    other.join();
    EXPECT_EQ(entered.load(), 0);
  }
  std::thread other([&] {
    BOOL got = TryEnterCriticalSection(&manager.lock_);
    if (got) LeaveCriticalSection(&manager.lock_);
    entered = got ? 1 : 0;
  });
  other.join();
  EXPECT_EQ(entered.load(), 1);
}

}  // namespace
