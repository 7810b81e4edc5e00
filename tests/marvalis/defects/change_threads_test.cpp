// One change set's pending links changed from two threads while a third posts it: every call
// succeeds, no posted request names an id as both added and removed, and the last post leaves
// nothing pending.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link_change_fixture.h"
#include "support/error_text.h"

namespace {

using kxtest::FieldItems;
using linkchangetest::LinkChangeTest;

// Splits at commas into a set. "3,9" gives "3" up to the comma at 1, then "9" from 2 to the end.
// An empty text gives an empty set, and a trailing comma adds no empty id.
std::set<std::string> IdsOf(const std::string& text) {
  std::set<std::string> ids;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(',', start);
    ids.insert(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ids;
}

// The sets may change between any two posts, so the test checks what each request must satisfy,
// not which ids it carries.
TEST_F(LinkChangeTest, AddsAndRemovesRacingPostsKeepThePendingSetsApart) {
  Server().SetCallHandler("PostChange", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  constexpr int kRounds = 500;
  constexpr LONG kIds = 20;
  std::vector<HRESULT> adds(kRounds, E_FAIL), removes(kRounds, E_FAIL), posts(kRounds, E_FAIL);
  std::thread adder([&] {
    for (int i = 0; i < kRounds; ++i) adds[i] = change->AddBugLink(i % kIds);
  });
  std::thread remover([&] {
    // 7 and 20 share no factor, so the remover meets all 20 ids in another order than the adder:
    // 0, 7, 14, 1 and so on.
    for (int i = 0; i < kRounds; ++i) removes[i] = change->RemoveBugLink((i * 7) % kIds);
  });
  std::thread poster([&] {
    for (int i = 0; i < kRounds; ++i) posts[i] = change->Post();
  });
  adder.join();
  remover.join();
  poster.join();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_TRUE(SUCCEEDED(adds[i])) << "add " << i;
    EXPECT_TRUE(SUCCEEDED(removes[i])) << "remove " << i;
    // A post that finds nothing pending returns S_FALSE, which counts as success.
    EXPECT_TRUE(SUCCEEDED(posts[i])) << "post " << i << ": " << KxToUtf8(kxtest::TakeErrorDescription());
  }
  for (const FieldItems& request : Requests("PostChange")) {
    const std::string added = ValueOf(request, "ADD_LINK");
    const std::string removed = ValueOf(request, "DEL_LINK");
    // A request with only one of the two items cannot name an id both ways.
    if (added == "<absent>" || removed == "<absent>") continue;
    for (const std::string& id : IdsOf(added)) EXPECT_EQ(IdsOf(removed).count(id), 0u) << id << " both ways";
  }
  // The adder or remover may have finished after the poster, so one more post, now without rivals,
  // sends what is left.
  ASSERT_TRUE(SUCCEEDED(change->Post()));
  EXPECT_TRUE(ChangeData(change).PendingAdditions().empty());
  EXPECT_TRUE(ChangeData(change).PendingRemovals().empty());
}

}  // namespace
