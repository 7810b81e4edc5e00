// Groups loaded from a grouped reply (LoadFromReply) and their lists: counts, first positions and
// totals over two and three levels, the matching of values, and the item list made from the list
// of the group's fetch.
#include <string>
#include <vector>

#include "grouping_fixture.h"
#include "metadata/grouping/grouping_item.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"

namespace groupingtest {
namespace {

// Builds grouped replies as text, loads them into trees of groups and compares the trees with
// expected numbers. One ReplyItems is one record, its names and values in the order written.
// ReplyText makes the reply, Load turns it into top-level groups and ExpectShape walks a group and
// its subgroups. All groups of one Load share a running position, which gives each its start, and
// a fetch object, through which their item lists later reach the fetched ids.
typedef std::vector<std::pair<const char16_t*, const char16_t*>> ReplyItems;

std::u16string ReplyText(const std::vector<ReplyItems>& records) {
  CFRec text;
  for (const ReplyItems& record : records) {
    for (const auto& [name, value] : record) text.AddItem(name, value);
    // Closes the record built so far; the next round's items then start a new one in the same
    // buffer.
    text.WriteRecord();
  }
  // Copied into the returned string, because the buffer goes away with the local writer.
  return text.Buffer();
}

struct Loaded {
  std::vector<CComPtr<CComObject<CGroupingItem>>> groups;
  bool remains = false;
  // The one-based position of the next item, moved on by each group's count: counts of 2, 1 and 3
  // leave it at 7.
  LONG position = 1;
  std::u16string current;  // the reader's current record after loading, when one remains
};

// Loads the top-level groups as the factory's reply parser does, from the first record on, until
// a record with ID (or the end) is current.
Loaded Load(const std::u16string& reply, const CGroupingLevels& levels,
            const std::shared_ptr<CGroupingFetchItems>& items = std::make_shared<CGroupingFetchItems>()) {
  Loaded loaded;
  CFRec reader(reply.c_str());
  loaded.remains = reader.ReadRecord() == 1;
  // Each LoadFromReply starts at the current record and must move past those it takes, or this
  // loop would not end. It returns whether a record is still current.
  while (loaded.remains && !reader.IsAttribute(u"ID")) {
    CComObject<CGroupingItem>* group = nullptr;
    EXPECT_EQ(CComObject<CGroupingItem>::CreateInstance(&group), S_OK);
    // The vector takes its reference before the group is loaded, as a new object has none.
    loaded.groups.emplace_back(group);
    loaded.remains = group->LoadFromReply(reader, levels, 0, nullptr, loaded.position, items);
  }
  if (loaded.remains) loaded.current = reader.GetValue(u"ID");
  return loaded;
}

// The expected numbers of a group and, nested, of its subgroups. The start is one-based and counts
// across the whole reply, not within the parent.
struct Shape {
  std::u16string value;
  LONG count;
  LONG start;
  LONG total;
  std::vector<Shape> subs;
};

// Calls itself for the subgroups. It returns void because the ASSERT macros leave the function
// with a plain return, so a failed assertion ends this level while the caller goes on.
void ExpectShape(IGroupingItem* group, const Shape& shape, const std::u16string& field) {
  SCOPED_TRACE(KxToUtf8(shape.value));
  BSTR text = nullptr;
  ASSERT_EQ(group->get_FieldValue(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text), shape.value);
  ASSERT_EQ(group->get_FieldName(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text), field);
  LONG number = -7;
  EXPECT_EQ(group->get_ItemCount(&number), S_OK);
  EXPECT_EQ(number, shape.count);
  CComPtr<_IGroupingItemInternal> internal;
  ASSERT_EQ(group->QueryInterface(KxIidOf<_IGroupingItemInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  EXPECT_EQ(internal->get_StartIndex(&number), S_OK);
  EXPECT_EQ(number, shape.start);
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(group->QueryInterface(KxIidOf<ISupportTotalCount>(), reinterpret_cast<void**>(&total)), S_OK);
  EXPECT_EQ(total->get_TotalCount(&number), S_OK);
  EXPECT_EQ(number, shape.total);
  CComPtr<IList> subs;
  EXPECT_EQ(group->GroupList(&subs), S_OK);
  // A group of the innermost level answers S_OK with a null list, not an empty one.
  if (shape.subs.empty()) {
    EXPECT_EQ(subs, nullptr);
    return;
  }
  ASSERT_NE(subs, nullptr);
  LONG count = 0;
  ASSERT_EQ(subs->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(shape.subs.size()));
  for (LONG i = 1; i <= count; ++i) {
    _variant_t entry;
    ASSERT_EQ(subs->get_Item(i, &entry), S_OK);
    ASSERT_EQ(entry.vt, VT_DISPATCH);
    CComPtr<IGroupingItem> sub;
    ASSERT_EQ(entry.pdispVal->QueryInterface(KxIidOf<IGroupingItem>(), reinterpret_cast<void**>(&sub)), S_OK);
    // List positions start at 1 and the vector's at 0. The field name is fixed, so this check fits
    // trees of two levels with BG_PRIORITY inside.
    ExpectShape(sub, shape.subs[static_cast<size_t>(i - 1)], u"BG_PRIORITY");
  }
}

const CGroupingLevels kTwoLevels = {{0, CBstr(u"BG_STATUS")}, {1, CBstr(u"BG_PRIORITY")}};

TEST_F(GroupingTest, TwoLevelsCountStartAndTotalAcrossTheirGroups) {
  const std::u16string reply =
      ReplyText({{{u"BG_STATUS", u"Open"}, {u"BG_PRIORITY", u"High"}, {u"COUNT", u"2"}, {u"TOTAL_RESULTS_COUNT", u"10"}},
               {{u"BG_STATUS", u"open"}, {u"BG_PRIORITY", u"Low"}, {u"COUNT", u"1"}},
               {{u"BG_STATUS", u"Closed"}, {u"BG_PRIORITY", u"High"}, {u"COUNT", u"3"}},
               {{u"ID", u"1"}}});
  const Loaded loaded = Load(reply, kTwoLevels);
  ASSERT_EQ(loaded.groups.size(), 2u);
  EXPECT_TRUE(loaded.remains);
  EXPECT_EQ(loaded.current, u"1");
  // The counts 2 + 1 + 3 move the position from 1 to 7. The record with ID is not taken as a group
  // and stays current.
  EXPECT_EQ(loaded.position, 7);
  // High takes positions 1 and 2, so Low starts at 3. Low has no TOTAL_RESULTS_COUNT and its COUNT
  // of 1 stands in, which makes the parent's total 10 + 1 = 11.
  ExpectShape(loaded.groups[0], {u"Open", 3, 1, 11, {{u"High", 2, 1, 10, {}}, {u"Low", 1, 3, 1, {}}}}, u"BG_STATUS");
  // High appears again under another parent and is a group of its own, starting at 4 after the
  // three items of Open.
  ExpectShape(loaded.groups[1], {u"Closed", 3, 4, 3, {{u"High", 3, 4, 3, {}}}}, u"BG_STATUS");
}

TEST_F(GroupingTest, AnInnerGroupEndsWhereTheParentsValueChangesAndEmptyValuesMatch) {
  const CGroupingLevels three = {{0, CBstr(u"A")}, {1, CBstr(u"B")}, {2, CBstr(u"C")}};
  // The second record has no B and matches the empty B before it. The last record repeats B and C
  // of the third, but its A is new, so the inner groups must end there as well.
  const std::u16string reply = ReplyText({{{u"A", u"x"}, {u"B", u""}, {u"C", u"1"}, {u"COUNT", u"1"}},
                                        {{u"A", u"X"}, {u"C", u"2"}, {u"COUNT", u"2"}},
                                        {{u"A", u"x"}, {u"B", u"b"}, {u"C", u"1"}, {u"COUNT", u"4"}},
                                        {{u"A", u"y"}, {u"B", u"b"}, {u"C", u"1"}, {u"COUNT", u"x"}}});
  const Loaded loaded = Load(reply, three);
  ASSERT_EQ(loaded.groups.size(), 2u);
  EXPECT_FALSE(loaded.remains);
  // The counts are 1, 2, 4 and 0 for the "x" that is no number, so the position ends at 1 + 7 = 8.
  EXPECT_EQ(loaded.position, 8);
  LONG count = 0;
  loaded.groups[0]->get_ItemCount(&count);
  EXPECT_EQ(count, 7);
  CComPtr<IList> level1;
  ASSERT_EQ(loaded.groups[0]->GroupList(&level1), S_OK);
  ASSERT_EQ(level1->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);  // B "" (with the record that has no B) and B "b"
  _variant_t first;
  ASSERT_EQ(level1->get_Item(1, &first), S_OK);
  CComPtr<IGroupingItem> empty;
  ASSERT_EQ(first.pdispVal->QueryInterface(KxIidOf<IGroupingItem>(), reinterpret_cast<void**>(&empty)), S_OK);
  EXPECT_EQ(empty->get_ItemCount(&count), S_OK);
  // The empty B holds the first two records, 1 + 2 items.
  EXPECT_EQ(count, 3);
  // A COUNT that is no number counts as 0.
  loaded.groups[1]->get_ItemCount(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(GroupingTest, AGroupsItemListHoldsItsPositionsOnceMade) {
  CComPtr<IList> fetched;
  ASSERT_EQ(Global::CreatePlainList(&fetched), S_OK);
  // Six items, ids 10 to 15, at positions 1 to 6.
  for (LONG id = 10; id < 16; ++id) ASSERT_EQ(fetched->Add(_variant_t(id)), S_OK);
  const auto items = std::make_shared<CGroupingFetchItems>();
  const std::u16string reply =
      ReplyText({{{u"BG_STATUS", u"a"}, {u"BG_PRIORITY", u"1"}, {u"COUNT", u"1"}},
               {{u"BG_STATUS", u"a"}, {u"BG_PRIORITY", u"2"}, {u"COUNT", u"3"}, {u"TOTAL_RESULTS_COUNT", u"9"}},
               {{u"BG_STATUS", u"b"}, {u"BG_PRIORITY", u"1"}, {u"COUNT", u"3"}}});
  const Loaded loaded = Load(reply, kTwoLevels, items);
  ASSERT_EQ(loaded.groups.size(), 2u);

  // Before the fetch has handed its list over there are no items.
  CComPtr<IList> none;
  EXPECT_EQ(loaded.groups[0]->ItemList(&none), E_UNEXPECTED);
  EXPECT_EQ(none, nullptr);
  // The groups were loaded before this call and see the list through the shared object. The failed
  // request above must not have been remembered.
  items->Set(fetched);

  const struct {
    size_t group;
    std::vector<LONG> ids;
    LONG total;
  } cases[] = {{0, {10, 11, 12, 13}, 10}, {1, {14, 15}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    CComPtr<IList> list;
    // The second group's COUNT 3 runs past the six items fetched.
    if (c.total < 0) {
      EXPECT_EQ(loaded.groups[c.group]->ItemList(&list), E_UNEXPECTED);
      // Group b starts at 5 and counts 3, so it would end at 5 + 3 - 1 = 7. The group answers an
      // error and no list rather than a shortened one.
      EXPECT_EQ(kxtest::TakeErrorDescription(),
                u"The group's items run to position 7, but the list of its fetch holds 6 items.");
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_EQ(loaded.groups[c.group]->ItemList(&list), S_OK);
    std::vector<LONG> ids;
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      ASSERT_EQ(list->get_Item(i, &item), S_OK);
      ids.push_back(item.lVal);
    }
    EXPECT_EQ(ids, c.ids);
    CComPtr<ISupportTotalCount> total;
    ASSERT_EQ(list->QueryInterface(KxIidOf<ISupportTotalCount>(), reinterpret_cast<void**>(&total)), S_OK);
    EXPECT_EQ(total->get_TotalCount(&count), S_OK);
    EXPECT_EQ(count, c.total);
    CComPtr<IList> again;
    ASSERT_EQ(loaded.groups[c.group]->ItemList(&again), S_OK);
    // The same pointer comes back, so the list is made once and kept by the group.
    EXPECT_EQ(again.p, list.p);
  }
  EXPECT_EQ(loaded.groups[0]->ItemList(nullptr), E_POINTER);
}

}  // namespace
}  // namespace groupingtest
