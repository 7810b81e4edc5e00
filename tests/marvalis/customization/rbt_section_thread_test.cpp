// The risk-based testing section on several threads: readers of the question lists and answers
// beside reloads, and questions added on four threads at once.
#include <atomic>
#include <set>
#include <thread>

#include "rbt_fixture.h"
#include "support/reload_race.h"

namespace rbttest {
namespace {

// Runs the question getters against section reloads, and question creation against itself, on one
// shared section. The worker threads note results in an atomic counter or in a slot of their own,
// and the test thread compares the totals once the work has ended.
TEST_F(RBTSection, ReadersOfTheListsRunBesideReloads) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  std::atomic<int> wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        CComPtr<IList> questions;
        if (rbt_->get_BIQuestions(&questions) != S_OK) {
          ++wrong;
          return;
        }
        // Every reload holds the same two questions; each still lists its answers.
        const std::vector<LONG> ids = Ids<ICustomizationRBTQuestion>(questions);
        // The comparison covers the order as well as the ids: 9 comes before 7, so the list is not
        // sorted by id.
        if (ids != std::vector<LONG>{9, 7}) ++wrong;
        CComPtr<IDispatch> found;
        if (rbt_->get_FPQuestionByID(3, &found) != S_OK) ++wrong;
        LONG threshold = 0;
        if (rbt_->get_BILevelRiskLowerThreshold(RBT_BI_LEVEL_A, &threshold) != S_OK || threshold != 10) ++wrong;
      },
      [&](int round) { ASSERT_EQ(Load(SectionText(u"D" + Num(round))), S_OK); });
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(RBTSection, QuestionsAddedOnFourThreadsAllStayWithDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  // Sized before the threads start, so the outer vector never reallocates and each thread appends
  // to its own slot without a lock.
  std::vector<std::vector<LONG>> made(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        CComPtr<IDispatch> added;
        if (rbt_->AddBIQuestion(&added) != S_OK) continue;
        CComPtr<ICustomizationRBTQuestion> question;
        added->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&question));
        LONG id = 0;
        question->get_ID(&id);
        made[t].push_back(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<LONG> ids;
  for (const auto& list : made) ids.insert(list.begin(), list.end());
  // 4 threads of 25 make 100. A repeated id collapses in the set and a failed add leaves a gap, so
  // either one gives fewer.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  CComPtr<IList> questions;
  ASSERT_EQ(rbt_->get_BIQuestions(&questions), S_OK);
  const std::vector<LONG> listed = Ids<ICustomizationRBTQuestion>(questions);
  EXPECT_EQ(std::set<LONG>(listed.begin(), listed.end()), ids);
}

}  // namespace
}  // namespace rbttest
