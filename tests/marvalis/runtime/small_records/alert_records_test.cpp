// Cached alert records and the alert list's owner as it is made and destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/small_records/alert_manager_base.h"

namespace {

std::u16string S(const CBstr& text) { return std::u16string(text.GetString(), text.GetLength()); }

void ExpectRecord(const CAlertRecord& r) {
  EXPECT_EQ(r.m_id, 11);
  EXPECT_EQ(r.m_alertType, 2);
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(S(r.m_description), u"Requirement changed");
  EXPECT_EQ(S(r.m_date), u"2024-03-05");
  EXPECT_EQ(r.m_key1, 100);
  EXPECT_EQ(r.m_key2, -1);
  EXPECT_EQ(r.m_key3, 0x7FFFFFFF);
  EXPECT_EQ(S(r.m_entityType), u"REQ");
}

CAlertRecord Sample() { return CAlertRecord(11, 2, 1, u"Requirement changed", u"2024-03-05", 100, -1, 0x7FFFFFFF, u"REQ"); }

TEST(AlertRecordTest, BuiltFromItsNineValuesAndCopiedMemberByMember) {
  CAlertRecord record = Sample();
  ExpectRecord(record);
  CAlertRecord copy(record);
  ExpectRecord(copy);
  CAlertRecord assigned(0, 0, 0, u"", u"", 0, 0, 0, u"");
  assigned = record;
  ExpectRecord(assigned);
  copy.m_description = u"other";
  copy.m_entityType = u"BUG";
  ExpectRecord(record);  // the copy is independent
}

class Manager : public CBaseAlertAndFollowUpManager {
 public:
  using CBaseAlertAndFollowUpManager::m_alertList;
  using CBaseAlertAndFollowUpManager::m_listCount;
  using CBaseAlertAndFollowUpManager::m_lock;
  using CBaseAlertAndFollowUpManager::m_text;
};

TEST(AlertManagerBaseTest, MadeEmpty) {
  Manager manager;
  EXPECT_TRUE(manager.m_alertList.empty());
  EXPECT_EQ(manager.m_listCount, 0);
  EXPECT_TRUE(manager.m_text.IsEmpty());
}

TEST(AlertManagerBaseTest, DestroyedWithItsRecords) {
  // Leak checking sees any record or string left behind.
  auto* manager = new Manager;
  for (int i = 0; i < 3; ++i) manager->m_alertList.push_back(Sample());
  manager->m_listCount = 3;
  manager->m_text = u"AT_ALERT_TYPE = 2";
  delete manager;
}

TEST(AlertManagerBaseTest, TheLockKeepsOtherThreadsOut) {
  Manager manager;
  std::atomic<int> entered{-1};
  {
    CBaseAlertAndFollowUpManager::CLockGuard guard(manager);
    std::thread other([&] {
      BOOL got = TryEnterCriticalSection(&manager.m_lock);
      if (got) LeaveCriticalSection(&manager.m_lock);
      entered = got ? 1 : 0;
    });
    other.join();
    EXPECT_EQ(entered.load(), 0);
  }
  std::thread other([&] {
    BOOL got = TryEnterCriticalSection(&manager.m_lock);
    if (got) LeaveCriticalSection(&manager.m_lock);
    entered = got ? 1 : 0;
  });
  other.join();
  EXPECT_EQ(entered.load(), 1);
}

}  // namespace
