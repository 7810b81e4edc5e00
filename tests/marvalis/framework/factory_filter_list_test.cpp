// The filter of the composed simple-key factory lists through its factory over the loopback
// server: the request form without the refresh marker, the kept list, its refresh and the fields.
#include <gtest/gtest.h>

#include <vector>

#include "factory_filter_fixture.h"

namespace factorytest {
namespace {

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

}  // namespace
}  // namespace factorytest
