// The list of a factory with a list name field (as the child and tree factories have): its filter
// object orders the text by that field first, through the filter's internal interface (here the
// filter double), and the list is built from what it answers on S_OK only.
#include <gtest/gtest.h>

#include "composed_factory_fixture.h"
#include "support/marvalis/filter_double.h"
#include "support/marvalis/grouping_manager_double.h"

namespace factorytest {
namespace {

class FactoryListOrderTest : public ComposedFactoryTest {
 protected:
  void SetUp() override {
    ComposedFactoryTest::SetUp();
    if (HasFatalFailure()) return;
    filter_ = kxtest::MakeFake<kxtest::FilterDouble>();
    composed_->nameField = u"BG_SUMMARY";
    composed_->filter = static_cast<IDispatch*>(filter_.p);
    AnswerEveryFetch(IdRecord(5) + IdRecord(7));
  }
  void TearDown() override {
    if (composed_) composed_->filter = nullptr;
    filter_ = nullptr;
    ComposedFactoryTest::TearDown();
  }
  // The IDS of the last list fetch.
  std::string SentIds() {
    const FieldItems sent = ListRequest(Fetches() - 1);
    return sent.empty() ? "<nothing>" : sent[0].second;
  }

  CComPtr<kxtest::FilterDouble> filter_;
};

TEST_F(FactoryListOrderTest, TheFiltersOrderedTextIsListedOnlyWhenItAnswersSOk) {
  struct Case {
    const char* name;
    const char16_t* text;
    HRESULT answer;
    const char16_t* answerText;
    std::u16string asked;
    std::string sent;
  } cases[] = {
      {"the empty text ordered by the name field", u"", S_OK, u"[Filter]ORDERED", u"order  by BG_SUMMARY",
       "[Filter]ORDERED"},
      {"an order the filter declines", u"[Filter]A", S_FALSE, u"[Filter]IGNORED", u"order [Filter]A by BG_SUMMARY",
       "[Filter]A"},
      {"a failing order", u"[Filter]B", E_FAIL, u"[Filter]IGNORED", u"order [Filter]B by BG_SUMMARY", "[Filter]B"},
      {"a forced text keeps its refresh in front", u"[force_refresh][Filter]C", S_OK, u"[force_refresh][Filter]C2",
       u"order [force_refresh][Filter]C by BG_SUMMARY", "[Filter]C2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_->calls.clear();
    filter_->answer = c.answer;
    filter_->answerText = c.answerText;
    const size_t before = Fetches();
    CComPtr<IList> list = NewList(c.text);
    ASSERT_TRUE(list);
    EXPECT_EQ(filter_->calls, (std::vector<std::u16string>{c.asked}));
    ASSERT_EQ(Fetches(), before + 1);
    EXPECT_EQ(SentIds(), c.sent);
  }
  // The forced list was stored under its ordered text without the marker.
  CComPtr<_IBaseFactory> internal;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IList> cached;
  EXPECT_EQ(internal->GetCachedList(CComBSTR(u"[Filter]C2"), &cached), S_OK);
}

TEST_F(FactoryListOrderTest, WithoutNameFieldOrFilterInterfaceTheTextIsListedAsGiven) {
  composed_->nameField = nullptr;
  ASSERT_TRUE(NewList(u"[Filter]D"));
  EXPECT_EQ(composed_->filtersMade, 0) << "a factory without name field makes no filter object";
  EXPECT_EQ(SentIds(), "[Filter]D");

  // The factory's own filter object: the stray "E" is no record, so the text is the empty filter
  // ordered by the name field.
  composed_->nameField = u"BG_SUMMARY";
  composed_->filter = nullptr;
  ASSERT_TRUE(NewList(u"[Filter]E"));
  EXPECT_EQ(composed_->filtersMade, 1);
  EXPECT_EQ(SentIds(),
            "[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_SUMMARY,\r\nSortOrder:1,\r\nSortDirection:0,\r\n"
            "NO_CASE:\r\n}\r\n");

  // An object without the filter's internal interface.
  composed_->filter = static_cast<IDispatch*>(kxtest::MakeFake<kxtest::GroupingManagerDouble>().p);
  ASSERT_TRUE(NewList(u"[Filter]F"));
  EXPECT_EQ(SentIds(), "[Filter]F");
}

TEST_F(FactoryListOrderTest, AnExceptionOnTheWayIsTheUnexpectedError) {
  filter_->raise = true;
  CComPtr<IList> list;
  EXPECT_EQ(factory_->NewList(CComBSTR(u"[Filter]G"), &list), static_cast<HRESULT>(0x80041388u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unknown error");
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(composed_->lockDepth, 0);
}

}  // namespace
}  // namespace factorytest
