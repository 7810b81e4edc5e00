// A factory's Filter on the tree level and the name-field order through the real filter, and
// threads sharing one filter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "factory_filter_fixture.h"

namespace factorytest {
namespace {

// Reaches the filter through the tree-level factory, where the composed factory's filter refuses
// IHierarchyFilter with E_NOINTERFACE.
TEST_F(FactoryFilterTest, ATreeLevelFactoryHandsOutAHierarchyFilter) {
  CComPtr<IBaseFactory> tree = TreeFactory();
  ASSERT_TRUE(tree);
  CComPtr<IDispatch> filter;
  ASSERT_EQ(tree->get_Filter(&filter), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IHierarchyFilter> hierarchy;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&hierarchy)), S_OK);
  CComBSTR table;
  EXPECT_EQ(hierarchy->get_DataType(&table), S_OK);
  EXPECT_EQ(kxtest::Text(table), u"BUG");
  // No condition is set, so the text is just the header and the hierarchy marker, with no record
  // in braces after them.
  ASSERT_EQ(hierarchy->put_KeepHierarchical(VARIANT_TRUE), S_OK);
  CComBSTR text;
  EXPECT_EQ(hierarchy->get_Text(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter][Keep_Hierarchical]");
  EXPECT_EQ(tree->get_Filter(nullptr), E_POINTER);
}

// The caller's text holds one bare condition. The request sent gains the table name, a
// VisualFilter copy of the condition and an empty NO_CASE, then a second record that sorts by the
// name field. An exact match is used because the order of the items and records is part of what is
// checked.
TEST_F(FactoryFilterTest, TheNameFieldOrderGoesThroughTheRealFilter) {
  AnswerEveryFetch(IdRecord(5));
  composed_->nameField = u"BG_SUMMARY";
  ASSERT_TRUE(NewList(u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n"));
  ASSERT_EQ(Fetches(), 1u);
  EXPECT_EQ(SentIds(0),
            "[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nVisualFilter:Open,\r\n"
            "NO_CASE:\r\n}\r\n{\r\nTableName:BUG,\r\nColumnName:BG_SUMMARY,\r\nSortOrder:1,\r\nSortDirection:0,\r\n"
            "NO_CASE:\r\n}\r\n");
  composed_->nameField = nullptr;
}

TEST_F(FactoryFilterTest, ThreadsShareOneFilter) {
  // Any worker may cause a fetch at any moment, so every fetch gets the same answer and no worker
  // depends on the order.
  AnswerEveryFetch(IdRecord(5));
  CComPtr<IBaseFactory> tree = TreeFactory();
  ASSERT_TRUE(tree);
  CComPtr<IDispatch> made;
  ASSERT_EQ(tree->get_Filter(&made), S_OK);
  CComPtr<IHierarchyFilter> filter;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&filter)), S_OK);

  // Conditions, the text, lists and the hierarchy flag, all on the one filter at once.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the worker
    // runs. The filter and the counter are shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        CComBSTR text;
        CComPtr<IList> list;
        // The offset by t starts the four threads on four different calls, and 20 rounds give each
        // thread every call five times. Thread 0 reaches case 0 at i = 0, 4, 8 and so writes
        // "Fixed", while thread 1 reaches it at i = 3, 7, 11 and writes "Open", so the writers
        // compete with different values.
        switch ((t + i) % 4) {
          case 0:
            if (FAILED(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(i % 2 ? u"Open" : u"Fixed")))) ++failures;
            break;
          case 1:
            if (FAILED(filter->get_Text(&text)) || !text) ++failures;
            break;
          case 2:
            if (FAILED(filter->NewList(&list)) || !list) ++failures;
            break;
          default:
            if (FAILED(filter->put_KeepHierarchical(i % 2 ? VARIANT_TRUE : VARIANT_FALSE))) ++failures;
        }
      }
    });
  }
  // Joining comes before the counter is read and before the locals the workers refer to go away.
  // Destroying a thread that is still joinable would end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << KxToUtf8(kxtest::TakeErrorDescription());
}

}  // namespace
}  // namespace factorytest
