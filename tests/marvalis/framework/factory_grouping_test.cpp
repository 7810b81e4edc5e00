// The grouping manager of a composed simple-key factory against the loopback server: a new
// manager on each call (refused for a table without grouping), the grouped request and reply
// made into groups with their counts, positions, totals and item lists, the manager going with
// its client's last reference while a group it made keeps its items, and a group whose count
// runs past the items sent.
#include <gtest/gtest.h>

#include "composed_factory_fixture.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "metadata/grouping/grouping_text.h"
#include "metadata_grouping.h"
#include "support/error_text.h"
#include "support/marvalis/attached_filter_double.h"
#include "support/seam_guard.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

using factorytest::FieldItems;
using factorytest::IdRecord;
using kxtest::WriteFieldRecord;

// Builds a manager over a filter double with a fixed text, so that the request, and with it the
// keys of the factory's cached lists, can be worked out again by the test.
class FactoryGroupingTest : public factorytest::ComposedFactoryTest {
 protected:
  void SetUp() override {
    ComposedFactoryTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    filter_ = kxtest::MakeFake<kxtest::AttachedFilterDouble>();
    // This text must reach the server unchanged as the IDS item, and it is also an input of
    // Request().
    filter_->text = u"[Filter]X";
  }
  // Returns null when a step fails, after recording the failure, so callers assert the result
  // before they use it.
  CComPtr<IGroupingManager> NewManager() {
    CComPtr<IBaseFactory2> grouping;
    EXPECT_EQ(factory_->QueryInterface(KxIidOf<IBaseFactory2>(), reinterpret_cast<void**>(&grouping)), S_OK);
    CComPtr<IDispatch> made;
    EXPECT_EQ(grouping->get_GroupingManager(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IGroupingManager> manager;
    if (made) { EXPECT_EQ(made->QueryInterface(KxIidOf<IGroupingManager>(), reinterpret_cast<void**>(&manager)), S_OK); }
    return manager;
  }
  // A manager grouping by status, then priority, over the filter.
  CComPtr<IGroupingManager> StatusThenPriority() {
    CComPtr<IGroupingManager> manager = NewManager();
    if (!manager) return manager;
    EXPECT_EQ(manager->put_Filter(filter_->AsDispatch()), S_OK);
    // The second argument is the grouping level, counted from 1: status makes the outer groups and
    // priority the groups inside them.
    EXPECT_EQ(manager->put_Group(CComBSTR(u"BG_STATUS"), 1), S_OK);
    EXPECT_EQ(manager->put_Group(CComBSTR(u"BG_PRIORITY"), 2), S_OK);
    return manager;
  }
  // Rebuilds the request text from the same filter text, columns and levels that
  // StatusThenPriority() sets. Change the two together: with a text that no longer matches,
  // Cached() would find nothing, and the checks that the lists were dropped would pass without
  // proving anything.
  std::u16string Request() const {
    return Global::BuildGroupingRequest(CBstr(filter_->text.c_str()),
                                        {{CBstr(u"BG_STATUS"), 1}, {CBstr(u"BG_PRIORITY"), 2}})
        .GetString();
  }
  // Two status groups: Open with priority groups of 2 (10 results on the server) and 1 items,
  // Closed with one of 3; then the six items.
  static std::string GroupedReply(const char* lastCount = "3") {
    // Each counted record describes one innermost group, and the two records with status Open fall
    // under one outer group. The items follow in group order, so positions come from adding up the
    // counts: 2 and 1 for Open cover items 1 to 3, and 3 for Closed covers 4 to 6. A larger
    // lastCount makes the last group claim items that were not sent.
    return WriteFieldRecord({{"BG_STATUS", "Open"}, {"BG_PRIORITY", "High"}, {"COUNT", "2"}, {"TOTAL_RESULTS_COUNT", "10"}}) +
           WriteFieldRecord({{"BG_STATUS", "Open"}, {"BG_PRIORITY", "Low"}, {"COUNT", "1"}}) +
           WriteFieldRecord({{"BG_STATUS", "Closed"}, {"BG_PRIORITY", "High"}, {"COUNT", lastCount}}) + IdRecord(1) +
           IdRecord(2) + IdRecord(3) + IdRecord(4) + IdRecord(5) + IdRecord(6);
  }
  // The index counts from 1. An entry that is not an object gives null.
  static CComPtr<IGroupingItem> GroupAt(IList* list, LONG index) {
    _variant_t entry;
    EXPECT_EQ(list->get_Item(index, &entry), S_OK);
    CComPtr<IGroupingItem> group;
    if (entry.vt == VT_DISPATCH) {
      EXPECT_EQ(entry.pdispVal->QueryInterface(KxIidOf<IGroupingItem>(), reinterpret_cast<void**>(&group)), S_OK);
    }
    return group;
  }
  // The three values are compared as a whole, in the order count, start, total.
  struct Numbers {
    LONG count, start, total;
    bool operator==(const Numbers&) const = default;
  };
  static Numbers NumbersOf(IGroupingItem* group) {
    // No real count or position is -1, so a group that lacks one of the interfaces shows up as a
    // mismatch instead of as a plausible zero.
    Numbers numbers{-1, -1, -1};
    group->get_ItemCount(&numbers.count);
    CComPtr<_IGroupingItemInternal> internal;
    if (SUCCEEDED(group->QueryInterface(KxIidOf<_IGroupingItemInternal>(), reinterpret_cast<void**>(&internal))))
      internal->get_StartIndex(&numbers.start);
    CComPtr<ISupportTotalCount> total;
    if (SUCCEEDED(group->QueryInterface(KxIidOf<ISupportTotalCount>(), reinterpret_cast<void**>(&total))))
      total->get_TotalCount(&numbers.total);
    return numbers;
  }
  // Asks the factory's cache directly and sends nothing. A hit needs both S_OK and a list, so a
  // success code with a null list counts as a miss.
  bool Cached(const std::u16string& key) {
    CComPtr<_IBaseFactory> cache;
    EXPECT_EQ(factory_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&cache)), S_OK);
    CComPtr<IList> list;
    return cache->GetCachedList(CComBSTR(key.c_str()), &list) == S_OK && list;
  }

  // As members, the guards are constructed before SetUp() runs, so the framework's list makers are
  // given before any manager exists. They are declared ahead of filter_, which is therefore
  // released before they go.
  kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList};
  kxtest::SeamGuard<Global::CountedPlainListMaker> countedLists_{&Global::SetCountedPlainListMaker,
                                                                   &Global::MakeFrameworkCountedPlainList};
  CComPtr<kxtest::AttachedFilterDouble> filter_;
};

TEST_F(FactoryGroupingTest, EachCallMakesANewManagerAndATableWithoutGroupingRefusesOne) {
  CComPtr<IGroupingManager> first = NewManager();
  CComPtr<IGroupingManager> second = NewManager();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.p, second.p);

  // CreateInstance hands back an object with no references, so the next pointer takes the first
  // one before anything else can add and release a reference and thereby destroy the object.
  CComObject<kxtest::CTestRootFactory>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestRootFactory>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> releases(made->GetUnknown());
  ASSERT_EQ(made->Init(0, u"RELEASES"), S_OK);
  CComPtr<IBaseFactory2> grouping;
  ASSERT_EQ(releases->QueryInterface(KxIidOf<IBaseFactory2>(), reinterpret_cast<void**>(&grouping)), S_OK);
  CComPtr<IDispatch> none;
  EXPECT_EQ(grouping->get_GroupingManager(&none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
}

// Follows one reply through both levels of groups and the item lists. The final fetch count shows
// that all of them come from the single grouped request.
TEST_F(FactoryGroupingTest, AGroupedReplyBecomesGroupsWithTheirCountsPositionsAndItems) {
  AnswerEveryFetch(GroupedReply());
  CComPtr<IGroupingManager> manager = StatusThenPriority();
  ASSERT_TRUE(manager);
  CComPtr<IList> groups;
  ASSERT_EQ(manager->GroupList(&groups), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(groups);
  LONG count = 0;
  ASSERT_EQ(groups->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Fetches(), 1u);
  const FieldItems sent = ListRequest();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].first, "GROUPING");
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(std::string("IDS"), std::string("[Filter]X"))),
            sent.end());

  CComPtr<IGroupingItem> open = GroupAt(groups, 1);
  CComPtr<IGroupingItem> closed = GroupAt(groups, 2);
  ASSERT_TRUE(open && closed);
  // Open adds up its priority groups: 2 + 1 = 3 items from position 1, and a total of 10 + 1 = 11,
  // because the Low group sent no TOTAL_RESULTS_COUNT and counts its own single item.
  EXPECT_EQ(NumbersOf(open), (Numbers{3, 1, 11}));
  // Closed starts at 4, right after the three items of Open, and its total falls back to its count
  // of 3.
  EXPECT_EQ(NumbersOf(closed), (Numbers{3, 4, 3}));
  CComPtr<IList> priorities;
  ASSERT_EQ(open->GroupList(&priorities), S_OK);
  ASSERT_TRUE(priorities);
  EXPECT_EQ(NumbersOf(GroupAt(priorities, 1)), (Numbers{2, 1, 10}));
  EXPECT_EQ(NumbersOf(GroupAt(priorities, 2)), (Numbers{1, 3, 1}));
  CComPtr<IList> leaves;
  // A group at the last level has no groups below it: the call succeeds and leaves the list null,
  // so callers must test the pointer and not just the result.
  EXPECT_EQ(GroupAt(priorities, 1)->GroupList(&leaves), S_OK);
  EXPECT_EQ(leaves, nullptr);

  CComPtr<IList> items;
  ASSERT_EQ(closed->ItemList(&items), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdsOf(items), (std::vector<LONG>{4, 5, 6}));
  // A second call gives the very same list object, not an equal copy.
  CComPtr<IList> again;
  ASSERT_EQ(closed->ItemList(&again), S_OK);
  EXPECT_EQ(again.p, items.p);
  CComPtr<IList> all;
  ASSERT_EQ(manager->ItemList(&all), S_OK);
  EXPECT_EQ(IdsOf(all), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Fetches(), 1u);
}

// The inner scope releases the manager and the list of groups, leaving one group as the only thing
// the test still holds.
TEST_F(FactoryGroupingTest, TheManagerGoesWithItsClientWhileAHeldGroupKeepsItsItems) {
  AnswerEveryFetch(GroupedReply());
  CComPtr<IGroupingItem> open;
  {
    CComPtr<IGroupingManager> manager = StatusThenPriority();
    ASSERT_TRUE(manager);
    CComPtr<IList> groups;
    ASSERT_EQ(manager->GroupList(&groups), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_TRUE(groups);
    open = GroupAt(groups, 1);
    // Both entries must be present here, or their absence after the scope would say nothing about
    // the release. One key is the request text itself, the other the same text behind GROUPING.
    EXPECT_TRUE(Cached(u"GROUPING" + Request()));
    EXPECT_TRUE(Cached(Request()));
  }
  // The manager's release dropped both lists of its request from the factory's cache.
  EXPECT_FALSE(Cached(u"GROUPING" + Request()));
  EXPECT_FALSE(Cached(Request()));
  ASSERT_TRUE(open);
  CComPtr<IList> items;
  ASSERT_EQ(open->ItemList(&items), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdsOf(items), (std::vector<LONG>{1, 2, 3}));
}

// Closed starts at position 4 and claims 5 items, so it would end at 4 + 5 - 1 = 8 while only 6
// were sent. GroupList() still succeeds, and the mismatch is reported when the items of that group
// are asked for.
TEST_F(FactoryGroupingTest, AGroupCountingMoreItemsThanSentHasNoItemList) {
  AnswerEveryFetch(GroupedReply("5"));
  CComPtr<IGroupingManager> manager = StatusThenPriority();
  ASSERT_TRUE(manager);
  CComPtr<IList> groups;
  ASSERT_EQ(manager->GroupList(&groups), S_OK);
  ASSERT_TRUE(groups);
  CComPtr<IList> items;
  EXPECT_EQ(GroupAt(groups, 2)->ItemList(&items), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"The group's items run to position 8, but the list of its fetch holds 6 items.");
  EXPECT_EQ(items, nullptr);
  // The failure belongs to the one group: Open covers positions 1 to 3, which were sent, and is
  // still served from the same fetch.
  ASSERT_EQ(GroupAt(groups, 1)->ItemList(&items), S_OK);
  EXPECT_EQ(IdsOf(items), (std::vector<LONG>{1, 2, 3}));
}

}  // namespace
