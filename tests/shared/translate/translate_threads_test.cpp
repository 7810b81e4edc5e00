// Several threads translating at once while the untranslated texts are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "shared/translate/language_start.h"
#include "translate/translate.h"
#include "translate/untranslated_texts.h"

namespace {

TEST(TranslateThreads, EightThreadsLeaveOneSortedListWithoutDuplicates) {
  kxtest::LanguageStart start(0x0411);
  constexpr int kThreads = 8;
  constexpr int kTexts = 200;
  // The latch holds the threads until eight have arrived, so their loops overlap. Its count must
  // equal the number of threads started, or they would wait forever.
  std::latch ready(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop goes on changing t, so each thread takes its own copy; the latch is shared by
    // reference.
    threads.emplace_back([t, &ready] {
      ready.arrive_and_wait();
      for (int i = 0; i < kTexts; ++i) {
        // Every thread records the shared texts; each also records texts of its own.
        TranslateStr(u"shared " + std::u16string(1, char16_t(u'A' + i % 26)));
        // The number differs in each call (t = 3, i = 5 gives 605), but the list holds the format,
        // so 1600 calls leave one entry.
        TranslateFmt(u"own %d", t * kTexts + i);
        TranslateStr(u"own " + std::u16string(1, char16_t(u'a' + t)) + u" " + std::u16string(1, char16_t(0x100 + i)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // The set sorts by code unit and drops duplicates, as the list must. It ends with 1 + 26 + 8 *
  // 200 = 1627 texts.
  std::set<std::u16string> expected{u"own %d"};
  for (int i = 0; i < 26; ++i) expected.insert(u"shared " + std::u16string(1, char16_t(u'A' + i)));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kTexts; ++i)
      expected.insert(u"own " + std::u16string(1, char16_t(u'a' + t)) + u" " + std::u16string(1, char16_t(0x100 + i)));
  const StringList texts = UntranslatedTexts();
  EXPECT_EQ(texts, StringList(expected.begin(), expected.end()));
}

}  // namespace
