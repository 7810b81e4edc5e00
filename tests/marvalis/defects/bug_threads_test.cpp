// One defect used from several threads: its link factory is made once, and field puts racing
// refreshes leave it consistent.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bug_fixture.h"
#include "support/error_text.h"

namespace {

using bugtest::BugTest;

// The stored defect every test here starts from; the thread bodies share its one interface
// pointer.
class BugThreadsTest : public BugTest {
 protected:
  // Standing handlers, not queued answers, are installed before the defect is taken, so threads
  // can read, lock and unlock in whatever number and order they reach the server. Record and lock
  // answer both name id 12, the id asked for.
  CComPtr<IBug2> Stored() {
    const kxtest::WireAnswer answer = Records({{12, {{"BG_SUMMARY", "old"}, {"BG_BUG_VER_STAMP", "7"}}}});
    Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
    Server().SetCallHandler("ObjectLock", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(LockAnswer(12)); });
    Server().SetCallHandler("ObjectUnlock", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
    return Defect(12);
  }
};

TEST_F(BugThreadsTest, FourThreadsAskingForTheBugLinkFactoryGetOneObject) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<ILinkable> links;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&links)), S_OK);
  constexpr int kThreads = 4;
  // Thread i writes only slot i of both arrays, and the slots are read after the joins, so no lock
  // is needed.
  CComPtr<IUnknown> got[kThreads];
  HRESULT results[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      CComPtr<IDispatch> factory;
      results[i] = links->get_BugLinkFactory(&factory);
      if (factory) factory->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&got[i]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK) << i;
    ASSERT_TRUE(got[i]) << i;
    // COM identity is compared, so two interface pointers of one object count as equal.
    EXPECT_TRUE(got[i].IsEqualObject(got[0])) << "thread " << i << " got another factory";
  }
}

TEST_F(BugThreadsTest, SummaryPutsRacingRefreshesLeaveTheDefectReadable) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  constexpr int kRounds = 20;
  // Starting at E_FAIL makes a call that never ran show up as a failure.
  std::vector<HRESULT> puts(kRounds, E_FAIL), refreshes(kRounds, E_FAIL);
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Round 0 puts "summary a" and round 19 "summary t"; above 26 rounds the suffix would leave
      // the letters.
      const std::u16string text = u"summary " + std::u16string(1, static_cast<char16_t>(u'a' + i));
      puts[i] = bug->put_Summary(CComBSTR(text.c_str()));
    }
  });
  std::thread refresher([&] {
    for (int i = 0; i < kRounds; ++i) refreshes[i] = bug->Refresh();
  });
  writer.join();
  refresher.join();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_TRUE(SUCCEEDED(puts[i])) << "put " << i;
    EXPECT_TRUE(SUCCEEDED(refreshes[i])) << "refresh " << i;
  }
  CComBSTR summary;
  // Which text wins depends on the interleaving, so only the success of the read is checked.
  EXPECT_TRUE(SUCCEEDED(bug->get_Summary(&summary)));
}

}  // namespace
