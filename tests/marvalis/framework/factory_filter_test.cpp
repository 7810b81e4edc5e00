// A factory's Filter: the composed simple-key factory hands out a KxFilter bound to it, whose list
// request reaches the loopback server through the factory's NewList; a tree-level factory hands
// out a HierarchyFilter; the list order of a factory with a name field goes through its real
// filter; and threads share one filter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "composed_factory_fixture.h"
#include "kind_factories.h"
#include "metadata_filters.h"
#include "support/server/field_record.h"

namespace factorytest {
namespace {

class FactoryFilterTest : public ComposedFactoryTest {
 protected:
  // The BUG columns may be filtered.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions all = ComposedFactoryTest::Fields();
    for (auto& definition : all) definition[u"SF_IS_CANFILTER"] = u"Y";
    return all;
  }
  // A factory of the tree-level test class of the BUG table, bound to the project as a root
  // factory is.
  CComPtr<IBaseFactory> TreeFactory() {
    CComObject<kxtest::CTestTreeKindFactory>* made = nullptr;
    EXPECT_EQ(CComObject<kxtest::CTestTreeKindFactory>::CreateInstance(&made), S_OK);
    if (!made) return nullptr;
    CComPtr<IUnknown> hold(made->GetUnknown());
    CComPtr<IKxFactoryLinkBinding> binding;
    EXPECT_EQ(hold->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    if (binding) EXPECT_EQ(binding->BindToLink(ServerLink()), S_OK);
    CComPtr<IBaseFactory> tree;
    EXPECT_EQ(hold->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&tree)), S_OK);
    return tree;
  }
  CComPtr<IKxFilter2> Filter(IBaseFactory* factory) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory->get_Filter(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IKxFilter2> filter;
    if (made) EXPECT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
  }
  // The IDS of the n-th list fetch.
  std::string SentIds(size_t n) {
    const FieldItems sent = ListRequest(n);
    for (const auto& item : sent)
      if (item.first == "IDS") return item.second;
    return "<none>";
  }
};

TEST_F(FactoryFilterTest, TheSimpleKeyFactorysFilterListsThroughItsFactory) {
  AnswerEveryFetch(IdRecord(5) + IdRecord(7));
  CComPtr<IKxFilter2> filter = Filter(factory_);
  ASSERT_TRUE(filter);
  CComPtr<IUnknown> hierarchy;
  EXPECT_EQ(filter->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&hierarchy)), E_NOINTERFACE);
  CComBSTR table;
  EXPECT_EQ(filter->get_DataType(&table), S_OK);
  EXPECT_EQ(kxtest::Text(table), u"BUG");

  ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IList> list;
  ASSERT_EQ(filter->NewList(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{5, 7}));
  ASSERT_EQ(Fetches(), 1u);
  EXPECT_EQ(SentIds(0), "[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n");
  // The filter's list is kept: nothing more is sent.
  CComPtr<IList> again;
  ASSERT_EQ(filter->NewList(&again), S_OK);
  EXPECT_TRUE(CComPtr<IUnknown>(list).IsEqualObject(again));
  EXPECT_EQ(Fetches(), 1u);

  // Refresh reads the kept list's ids again; Fields are the factory's.
  EXPECT_EQ(filter->Refresh(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Fetches(), 2u);
  CComPtr<IList> fields;
  ASSERT_EQ(filter->get_Fields(&fields), S_OK);
  LONG count = 0;
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->get_Count(&count), S_OK);
  EXPECT_GT(count, 0);
}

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
  ASSERT_EQ(hierarchy->put_KeepHierarchical(VARIANT_TRUE), S_OK);
  CComBSTR text;
  EXPECT_EQ(hierarchy->get_Text(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter][Keep_Hierarchical]");
  EXPECT_EQ(tree->get_Filter(nullptr), E_POINTER);
}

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
  AnswerEveryFetch(IdRecord(5));
  CComPtr<IBaseFactory> tree = TreeFactory();
  ASSERT_TRUE(tree);
  // The filter of the composed factory (lists through the server) and a hierarchy filter whose
  // flag flips while the others write its text.
  CComPtr<IKxFilter2> filter = Filter(factory_);
  CComPtr<IDispatch> madeHierarchy;
  ASSERT_EQ(tree->get_Filter(&madeHierarchy), S_OK);
  CComPtr<IHierarchyFilter> hierarchy;
  ASSERT_EQ(madeHierarchy->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&hierarchy)), S_OK);
  ASSERT_TRUE(filter && hierarchy);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        CComBSTR text;
        CComPtr<IList> list;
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
            if (FAILED(hierarchy->put_KeepHierarchical(i % 2 ? VARIANT_TRUE : VARIANT_FALSE)) ||
                FAILED(hierarchy->get_Text(&text)))
              ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace factorytest
