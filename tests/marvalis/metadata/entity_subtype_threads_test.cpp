// One entity-subtype view used by several threads at once: the first use on every thread answers
// the one list that is kept, and letting go of the subtype beside readers never hands out a freed
// subtype.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "entity_subtype_fixture.h"

namespace subtypetest {
namespace {

constexpr int kThreads = 8;

TEST_F(EntitySubtypeTest, ThreadsLoadingAtOnceAllGetTheListThatIsKept) {
  CComPtr<IEntitySubtype> view = View();
  std::vector<IList*> seen(kThreads, nullptr);
  std::vector<HRESULT> results(kThreads, E_UNEXPECTED);
  std::vector<VARIANT_BOOL> relevant(kThreads, VARIANT_FALSE);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      IList* fields = nullptr;
      results[t] = view->get_Fields(&fields);
      seen[t] = fields;
      view->IsFieldRelevantToSubtype(kxtest::Bstr(u"TS_USER_01"), &relevant[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  CComPtr<IList> kept;
  ASSERT_EQ(view->get_Fields(&kept), S_OK);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], S_OK) << t;
    EXPECT_EQ(seen[t], kept.p) << t;
    EXPECT_EQ(relevant[t], VARIANT_TRUE) << t;
    if (seen[t]) seen[t]->Release();
  }
  EXPECT_EQ(NamesOf(kept), (std::vector<std::u16string>{u"TS_USER_01", u"TS_NAME", u"TS_STEPS"}));
}

TEST_F(EntitySubtypeTest, ReadersBesideTheReleaseOfTheSubtypeSeeItOrNone) {
  CComPtr<IEntitySubtype> view = View();
  std::shared_ptr<bool> gone = subtype_->gone;
  subtype_ = nullptr;  // the view's reference is the last one
  CComPtr<_IEntitySubtypeBinding> binding;
  ASSERT_EQ(view->QueryInterface(KxIidOf<_IEntitySubtypeBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
  std::atomic<bool> released{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads - 1; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const bool before = released.load();
        BSTR id = nullptr;
        const HRESULT hr = view->get_ID(&id);
        const bool answered = hr == S_OK && id && std::u16string(id) == u"MANUAL";
        // Once the release is over, no reader may see the subtype; before it, every one does.
        if (!(answered || hr == E_FAIL) || (before && hr != E_FAIL)) ++wrong;
        SysFreeString(id);
      }
    });
  }
  std::thread releaser([&] {
    std::this_thread::yield();
    binding->ReleaseSubtype();
    released = true;
  });
  releaser.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(*gone);
}

}  // namespace
}  // namespace subtypetest
