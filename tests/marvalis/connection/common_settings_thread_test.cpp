// Settings objects of one connection cache used from several threads at once: every change reaches
// the shared category and the flush sends each exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/common_settings.h"
#include "connection/settings_cache.h"
#include "settings_test_support.h"
#include "support/com_text.h"
#include "support/logged_in_server_link.h"

namespace {

using kxtest::Bstr;
using settings_test::CategoryRecord;

class SettingsThreadTest : public kxtest::LoggedInServerLinkTest {};

// Four threads put 300 new values each into one cached category, reading a known one in between.
// The values stay in the cache at Close, and one flush then sends all 4 * 300 = 1200.
TEST_F(SettingsThreadTest, ObjectsOfOneCacheChangeOneCategoryFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kValues = 300;
  RefPtr<CSettingsCache> cache = CSettingsCache::Make();
  CKxCommonSettings::GetCategories(*cache, settings_test::Utf16(CategoryRecord("Shared", {{"Known", "k"}})));

  std::vector<std::thread> threads;
  // Each thread counts in its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<int> failures(kThreads, 0);
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CComPtr<ISettings2> settings = settings_test::MakeSettings(ServerLink(), u"alice", cache);
      if (!settings || FAILED(settings->Open(Bstr(u"Shared")))) ++failures[t];
      // Every thread starts changing at once.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      // A thread whose Open failed leaves only after it has counted itself in ready; leaving
      // earlier would keep the others spinning forever.
      if (failures[t]) return;
      for (int i = 0; i < kValues; ++i) {
        // The thread number in the name, t0_0 to t3_299, keeps threads from sharing an entry.
        const std::u16string name = u"t" + KxFromUtf8(std::to_string(t)) + u"_" + KxFromUtf8(std::to_string(i));
        if (settings->put_Value(Bstr(name), Bstr(name + u"=v")) != S_OK) ++failures[t];
        kxtest::OutBstr known;
        if (settings->get_Value(Bstr(u"Known"), &known) != S_OK || known.Text() != u"k") ++failures[t];
      }
      if (settings->Close() != S_OK) ++failures[t];  // user settings: kept for the flush
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(Server().CallCount("PostCommonSetting"), 0u);

  Server().Enqueue("PostCommonSetting", kxtest::TextAnswer(""));
  ASSERT_EQ(CKxCommonSettings::PutCategories(*cache, ServerLink()), S_OK);
  const std::vector<kxtest::FieldItems> sent = settings_test::SentRecords(Server(), "PostCommonSetting");
  ASSERT_EQ(sent.size(), static_cast<size_t>(kThreads * kValues));
  std::set<std::string> names;
  for (const kxtest::FieldItems& record : sent) {
    // The size is asserted first because the checks below index up to field 3. Attr 2 marks a new
    // entry, which each of these is.
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[2], (std::pair<std::string, std::string>{"Attr", "2"}));
    EXPECT_EQ(record[3].second, record[1].second + "=v");
    // A repeated name would not enlarge the set.
    names.insert(record[1].second);
  }
  EXPECT_EQ(names.size(), sent.size()) << "each change is sent once";
}

}  // namespace
