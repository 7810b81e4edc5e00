// The system fields read from several threads at once: first reads of one selection, one table's
// field-object list and one table's maps race, the link is re-bound meanwhile, and every thread
// gets the one answer the cache keeps.
#include <atomic>
#include <thread>

#include "framework/list.h"
#include "metadata/project_system_fields.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/seam_guard.h"
#include "system_fields_fixture.h"

using sf_doubles::Row;
using sf_doubles::section;

namespace {

constexpr int kThreads = 6;

class SystemFieldsThreadTest : public sf_test::SystemFieldsTest {
 protected:
  // The makers and the rows must be in place before the project is asked for its system fields,
  // because that request builds the object from them. Of the 30 fields, those with an odd number
  // are required.
  void SetUp() override {
    SystemFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    for (int i = 0; i < 30; ++i) {
      std::u16string number = sf_test::Text(CBstr(i));
      section.rows.push_back(Row(u"BG_USER_" + number, u"BUG",
                                 {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_LABEL", u"Label " + number},
                                  {u"SF_IS_REQUIRED", i % 2 ? u"Y" : u"N"}}));
    }
    CComPtr<CSystemFields> fields;
    ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), fields), S_OK);
    fields_ = fields;
  }
  void TearDown() override {
    // Let go before the base fixture is taken down, while what the object was built on still
    // stands.
    fields_ = nullptr;
    SystemFieldsTest::TearDown();
  }
  kxtest::SeamGuards seams_;
};

TEST_F(SystemFieldsThreadTest, FirstReadsOnManyThreadsShareOneCachedAnswer) {
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  // Raw pointers, kept for comparison only; the threads release their references, and the cache
  // keeps the list alive.
  IList* lists[kThreads] = {};
  size_t names[kThreads] = {};
  size_t required[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Copied into the thread by value, as this variable ends with the loop round.
    CRemApiLinkXPtr link(ServerLink());
    threads.emplace_back([&, link, t]() {
      // Threads wait until all six have arrived, so their first reads really overlap.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      CComPtr<IList> list;
      if (fields_->GetFieldsList(u"BUG", link, &list) != S_OK || !list) ++failures;
      lists[t] = list.get();
      CBstrList found;
      if (fields_->GetFieldList(sf_test::Selection({{{u"SF_TABLE_NAME", u"BUG"}}}), found) != S_OK) ++failures;
      names[t] = found.size();
      CSystemFields::RequiredFieldsMap map;
      fields_->GetRequiredFieldsMap(u"BUG", map);
      required[t] = map.size();
      if (fields_->GetFieldProperty(u"BG_USER_3", u"SF_IS_REQUIRED").Compare(u"Y") != 0) ++failures;
      // Re-binding the kept link while others read it.
      fields_->SetServerLink(link);
      if (!fields_->ServerLinkHasUserSession()) ++failures;
    });
  }
  // Each thread writes only its own array slots, without a lock; joining makes them readable here.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  CComPtr<IList> cached;
  ASSERT_EQ(fields_->GetFieldsList(u"BUG", ServerLink(), &cached), S_OK);
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    // One address for all threads means that racing first reads ended with a single kept list.
    EXPECT_EQ(lists[t], cached.get());
    EXPECT_EQ(names[t], 30u);
    EXPECT_EQ(required[t], 30u);
  }
  LONG count = 0;
  ASSERT_EQ(cached->get_Count(&count), S_OK);
  EXPECT_EQ(count, 30);
}

}  // namespace
