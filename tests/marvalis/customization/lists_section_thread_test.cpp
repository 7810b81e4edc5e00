// The lists section on several threads: nodes made at once get different ids, and readers beside
// reloads on another thread see the whole old or the whole new section.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "customization/list_node_ids.h"
#include "customization/lists_section.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "lists_fixture.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

using kxtest::ListRecord;
using kxtest::ListsText;
using kxtest::PriorityNodes;
using kxtest::RootOnlyNodes;

using ListsThreadTest = LoadedListsTest;

// Threads work on one shared section without any locking of their own, so the section and its id
// counter have to keep themselves consistent. The first test adds nodes under one root from many
// threads and then checks that the ids differ and can be looked up. The second replaces the
// section's content again and again while readers walk it. Worker threads only collect results or
// count faults, and the main thread judges them after joining.
TEST_F(ListsThreadTest, NodesMadeOnEightThreadsAtOnceGetDifferentIds) {
  CComPtr<ICustomizationList> list;
  ASSERT_EQ(lists_->get_List(_variant_t(u"Priority"), &list), S_OK);
  CComPtr<ICustomizationListNode> root;
  ASSERT_EQ(list->get_RootNode(&root), S_OK);
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  // Sized before the threads start, and each thread appends only to its own entry, so no lock is
  // needed.
  std::vector<std::vector<LONG>> ids(kThreads);
  // Holds the threads back until all are made, so that they add their nodes at the same time.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) {
        // The second letter marks the thread and the third the pass, from "NaA" to "NhY", so no
        // two names collide even with case ignored.
        const std::u16string name = u"N" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                    std::u16string(1, static_cast<char16_t>(u'A' + i));
        CComPtr<ICustomizationListNode> node;
        // A failed add is skipped here and shows up later as a total below 8 * 25 = 200.
        if (root->AddChild(_variant_t(name.c_str()), &node) != S_OK || !node) continue;
        LONG id = 0;
        node->get_ID(&id);
        ids[t].push_back(id);
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  std::set<LONG> distinct;
  size_t made = 0;
  for (const auto& one : ids) {
    made += one.size();
    for (LONG id : one) {
      EXPECT_LT(id, 0);
      distinct.insert(id);
    }
  }
  EXPECT_EQ(made, static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(distinct.size(), made);
  // Every new node is found by its id.
  for (LONG id : distinct) {
    CComPtr<ICustomizationListNode> node;
    EXPECT_EQ(list->Find(_variant_t(id), &node), S_OK);
  }
}

TEST_F(ListsThreadTest, ReadersBesideReloadsSeeAWholeSection) {
  const std::u16string first = ListsText({ListRecord(u"Priority", PriorityNodes())});
  const std::u16string second =
      ListsText({ListRecord(u"Priority", PriorityNodes()), ListRecord(u"Severity", RootOnlyNodes(u"Severity", u"200"))});
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0};
  std::thread reloader([&] {
    // Even passes load two lists and odd passes one, but "Priority" is in both texts, so a reader
    // must find it at any moment.
    for (int i = 0; i < 200; ++i) {
      if (lists_->ParseSectionText((i % 2 ? first : second).c_str()) != S_OK) ++faults;
    }
    // Set even when a load failed, since the readers loop until they see it.
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        CComPtr<ICustomizationList> list;
        if (lists_->get_List(_variant_t(u"Priority"), &list) != S_OK || !list) {
          ++faults;
          continue;
        }
        // The reader's own reference keeps this list alive while a reload replaces it, so the
        // checks below look at one list throughout.
        CComPtr<ICustomizationListNode> urgent;
        if (list->Find(_variant_t(static_cast<LONG>(103)), &urgent) != S_OK || !urgent) ++faults;
        CComPtr<ICustomizationListNode> root;
        list->get_RootNode(&root);
        LONG children = 0;
        if (!root || root->get_ChildrenCount(&children) != S_OK || children != 2) ++faults;
        CBstr changes;
        // Loading marks nothing as changed, so the changes text must be empty whichever version
        // the reader meets.
        if (lists_->GetChangesText(changes) != S_OK || !changes.IsEmpty()) ++faults;
      }
    });
  }
  reloader.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
