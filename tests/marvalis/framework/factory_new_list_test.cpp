// A composed simple-key factory bound to the logged-in project builds its lists: NewList fetches
// through the kind's list request, makes a server-backed list of the ids, keeps it in the list
// cache under the filter text unless the text's marks say otherwise, and hands other tables'
// records on after leaving the factory's lock; the cached list lookup, the field list and the
// subtype list of the factory.
#include <gtest/gtest.h>

#include <algorithm>

#include "composed_factory_fixture.h"
#include "kx/safearray.h"
#include "subtype_doubles.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace {

using factorytest::FieldItems;
using factorytest::IdRecord;
using kxtest::WriteFieldRecord;


// Adds nothing to the composed fixture but a suite name of its own. The factory, the server and
// helpers such as NewList and AnswerEveryFetch come from the base.
class FactoryNewListTest : public factorytest::ComposedFactoryTest {};

TEST_F(FactoryNewListTest, TheListOfAllIsFetchedOnceMadeOfTheIdsAndCached) {
  // The first record also carries the total. With 120 in it and three records in the answer, the
  // test can tell the total from the number of items.
  AnswerEveryFetch(IdRecord(5, {{"TOTAL_RESULTS_COUNT", "120"}}) + IdRecord(3) + IdRecord(9));
  CComPtr<IList> list = NewList(u"");
  ASSERT_TRUE(list);
  EXPECT_EQ(ListRequest(), (FieldItems{{"IDS", ""},
                                      {"FIELDS", "BG_BUG_ID,BG_STATUS,BG_SUMMARY"},
                                      {"LIMIT", "30"},
                                      {"TABLE_NAME", "BUG"}}));
  // The ids stay in the order of the answer, 5, 3, 9, and are not sorted.
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{5, 3, 9}));
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(list->QueryInterface(KxIidOf<ISupportTotalCount>(), reinterpret_cast<void**>(&total)), S_OK);
  LONG count = 0;
  EXPECT_EQ(total->get_TotalCount(&count), S_OK);
  EXPECT_EQ(count, 120);
  // Reading the items made entities of the factory; the same list comes again from the cache.
  CComPtr<IList> again = NewList(u"");
  // The pointers are compared, not the contents: an equal list made anew would fail here, and the
  // count of one fetch confirms it.
  EXPECT_EQ(again.p, list.p);
  EXPECT_EQ(Fetches(), 1u);
  // Late-bound, NewList reaches the same member.
  _variant_t byName = KxDispatchCall(CComPtr<IDispatch>(factory_), u"NewList", DISPATCH_METHOD, {_variant_t(u"")});
  ASSERT_EQ(byName.vt, VT_DISPATCH);
  // The late-bound call returns an IDispatch pointer, which may differ from the IList pointer of
  // the same object. IsEqualObject compares the identity behind both.
  EXPECT_TRUE(CComPtr<IUnknown>(byName.pdispVal).IsEqualObject(list));
}

// Each case asks for a text, checks what was sent, then asks again to see whether the list was
// kept and under which key. For example "[include_step_params][Filter]X" is sent whole, but its
// list is found again under "[Filter]X".
TEST_F(FactoryNewListTest, TheMarksOfTheTextChooseTheFetchAndTheCacheKey) {
  struct Case {
    const char* name;
    const char16_t* text;
    const char* sentIds;        // the IDS of the fetch; nullptr: nothing is fetched
    size_t items;               // the new list's count
    const char16_t* askAgain;   // asked right after
    bool sameList;              // ... gives the same list object (from the cache)
    // Set where asking again does not prove the key, because the text asked for can itself lose a
    // marker on the way. Null skips the direct lookup.
    const char16_t* cachedUnder = nullptr;  // the list is the one GetCachedList finds under this key
  } cases[] = {
      {"a filter text is cached under itself", u"[Filter]X", "[Filter]X", 2, u"[Filter]X", true},
      {"an id text is not cached", u"5,7", "5,7", 2, u"5,7", false},
      {"the step marker is sent but not part of the key", u"[include_step_params][Filter]X",
       "[include_step_params][Filter]X", 2, u"[Filter]X", true},
      {"[Filter] alone is the empty text", u"[Filter]", "", 2, u"", true},
      {"a forced refresh fetches and is cached without its marker", u"[force_refresh][Filter]X", "[Filter]X", 2,
       u"[Filter]X", true},
      {"[empty] fetches nothing and is not cached", u"[EMPTY]", nullptr, 0, u"[empty]", false},
      {"a forced text with steps is sent without the step marker", u"[force_refresh][include_step_params][Filter]X",
       "[Filter]X", 2, u"[Filter]X", true, u"[Filter]X"},
      {"a step marker in front hides the forced refresh, which stays in the key",
       u"[include_step_params][force_refresh][Filter]X", "[include_step_params][force_refresh][Filter]X", 2,
       u"[include_step_params][force_refresh][Filter]X", true, u"[force_refresh][Filter]X"},
      {"a forced [Filter] is stored under [Filter]", u"[force_refresh][Filter]", "", 2, u"[Filter]", true,
       u"[Filter]"},
      {"a forced [empty] asks nothing", u"[force_refresh][empty]", nullptr, 0, u"[force_refresh][empty]", false},
  };
  // Two records for every fetch, so a count of 2 means a fetched list and 0 the list made without
  // the server.
  AnswerEveryFetch(IdRecord(5) + IdRecord(7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<_IBaseFactory> internal;
    ASSERT_EQ(hold_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&internal)), S_OK);
    // Takes away a list that may be stored under this key, so an [empty] case starts without one.
    // The removal has to succeed in the first round too, before the test has made a list.
    ASSERT_EQ(internal->RemoveCachedList(CComBSTR(u"[empty]")), S_OK);
    // Clears the calls but not the list cache. The step marker case therefore has to fetch
    // although the first case cached "[Filter]X", and its new list then takes over that key.
    Server().ClearCalls();
    CComPtr<IList> list = NewList(c.text);
    ASSERT_TRUE(list);
    // Null means no fetch, while an empty string means a fetch with an empty IDS item, as for
    // "[Filter]" alone.
    if (c.sentIds) {
      ASSERT_EQ(Fetches(), 1u);
      EXPECT_EQ(ListRequest()[0], (std::pair<std::string, std::string>{"IDS", c.sentIds}));
    } else {
      EXPECT_EQ(Fetches(), 0u);
    }
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, static_cast<LONG>(c.items));
    const size_t before = Fetches();
    CComPtr<IList> again = NewList(c.askAgain);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.p == list.p, c.sameList);
    // The fetch count is compared just for a cached list. Where a new list is expected, an id text
    // fetches again but [empty] does not, so no single count fits.
    if (c.sameList) {
      EXPECT_EQ(Fetches(), before);
    }
    if (c.cachedUnder) {
      CComPtr<IList> cached;
      // Looks into the cache without NewList's handling of the markers. In the case with the step
      // marker in front, the text is sent whole, but the key is what follows that marker:
      // "[force_refresh][Filter]X".
      EXPECT_EQ(internal->GetCachedList(CComBSTR(c.cachedUnder), &cached), S_OK);
      EXPECT_EQ(cached.p, list.p);
    }
  }
  // A null text is the empty one.
  CComPtr<IList> ofNull;
  ASSERT_EQ(factory_->NewList(nullptr, &ofNull), S_OK);
  // The same object for both shows that null and the empty text share one cache key.
  EXPECT_EQ(ofNull.p, NewList(u"").p);
}

TEST_F(FactoryNewListTest, AKeepHierarchyTextMakesAHierarchicalListWithTheInFilterFlags) {
  // The second record is marked as outside the filter; the first has no mark and counts as inside.
  AnswerEveryFetch(IdRecord(5) + IdRecord(3, {{"NOT_IN_FILTER", "Y"}}));
  CComPtr<IList> list = NewList(u"[Filter][Keep_Hierarchical]");
  ASSERT_TRUE(list);
  CComPtr<IHierarchySupportList> hierarchy;
  ASSERT_EQ(list->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&hierarchy)), S_OK);
  // Each variable starts with the opposite of what is expected, so a getter that returns S_OK
  // without writing a value would be caught.
  VARIANT_BOOL first = VARIANT_FALSE, second = VARIANT_TRUE;
  // Positions count from 1: the first is id 5, the second id 3, which carried the mark.
  EXPECT_EQ(hierarchy->get_IsInFilter(1, &first), S_OK);
  EXPECT_EQ(hierarchy->get_IsInFilter(2, &second), S_OK);
  EXPECT_EQ(first, VARIANT_TRUE);
  EXPECT_EQ(second, VARIANT_FALSE);
  // A plain filter text makes no hierarchical list.
  CComPtr<IList> plain = NewList(u"[Filter]Y");
  ASSERT_TRUE(plain);
  CComPtr<IHierarchySupportList> none;
  EXPECT_EQ(plain->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

TEST_F(FactoryNewListTest, AnotherTablesRecordIsHandedOnAfterTheFactorysLockWasLeft) {
  // The factory's table is BUG, so this record belongs to another one and must not become an item
  // of the list.
  const std::string other = WriteFieldRecord({{"ID", "8"}, {"TABLE_NAME", "TEST"}});
  // The forced text runs second because it fetches even though the first round has cached the list
  // under "[Filter]Z". Both ways of fetching have to hand the record on.
  for (const char16_t* text : {u"[Filter]Z", u"[force_refresh][Filter]Z"}) {
    SCOPED_TRACE(KxToUtf8(text));
    composed_->related.clear();
    AnswerEveryFetch(IdRecord(5) + other);
    CComPtr<IList> list = NewList(text);
    ASSERT_TRUE(list);
    EXPECT_EQ(IdsOf(list), (std::vector<LONG>{5}));
    ASSERT_EQ(composed_->related.size(), 1u);
    EXPECT_NE(composed_->related[0].record.find(u"TEST"), std::u16string::npos);
    // The double notes the state of the lock at the moment of the call. Handing on under the lock
    // would let the receiver call back into other code while the factory is still locked.
    EXPECT_FALSE(composed_->related[0].lockHeld);
  }
}

TEST_F(FactoryNewListTest, AFailedFetchIsTheAnswerAndNothingIsCached) {
  // No answer scripted: the server answers the fetch with an error record.
  CComPtr<IList> list;
  EXPECT_TRUE(FAILED(factory_->NewList(CComBSTR(u"[Filter]W"), &list)));
  EXPECT_EQ(list, nullptr);
  // The failure has to leave the lock as often as it was entered, or later calls would find it
  // held.
  EXPECT_EQ(composed_->lockDepth, 0);
  CComPtr<_IBaseFactory> internal;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IList> cached;
  // S_FALSE is a success code, so a caller that tests with FAILED does not notice the miss. The
  // null list has to be checked as well.
  EXPECT_EQ(internal->GetCachedList(CComBSTR(u"[Filter]W"), &cached), S_FALSE);
  EXPECT_EQ(cached, nullptr);
  EXPECT_EQ(factory_->NewList(CComBSTR(u""), nullptr), E_POINTER);
}

TEST_F(FactoryNewListTest, GetCachedListAnswersTheStoredListObjectUnderItsFilterText) {
  CComPtr<_IBaseFactory> internal;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IList> missing;
  EXPECT_EQ(internal->GetCachedList(CComBSTR(u"[Filter]A"), &missing), S_FALSE);
  EXPECT_EQ(missing, nullptr);
  AnswerEveryFetch(IdRecord(5));
  CComPtr<IList> stored = NewList(u"[Filter]B");
  ASSERT_TRUE(stored);
  // The list was made for "[Filter]B" and is stored under "[Filter]A". The lookup goes by the text
  // given here, not by the text the list was made from.
  ASSERT_EQ(internal->PutCachedList(CComBSTR(u"[Filter]A"), stored), S_OK);
  CComPtr<IList> found;
  EXPECT_EQ(internal->GetCachedList(CComBSTR(u"[Filter]A"), &found), S_OK);
  EXPECT_EQ(found.p, stored.p);
  // The key is present at this point, so the error comes from the null out pointer alone.
  EXPECT_EQ(internal->GetCachedList(CComBSTR(u"[Filter]A"), nullptr), E_POINTER);
}

TEST_F(FactoryNewListTest, FieldsAreTheFieldObjectsOfTheTableAndNeedABoundFactory) {
  CComPtr<IList> fields;
  ASSERT_EQ(factory_->get_Fields(&fields), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(fields);
  std::vector<std::u16string> names;
  LONG count = 0;
  ASSERT_EQ(fields->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(fields->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    _variant_t name = KxDispatchCall(item.pdispVal, u"Name", DISPATCH_PROPERTYGET);
    // A name that is not a text becomes an empty one, so the wrong member of the variant is not
    // read and the search below fails cleanly.
    names.emplace_back(name.vt == VT_BSTR ? name.bstrVal : u"");
  }
  // The table's fields, none of another table's.
  EXPECT_NE(std::find(names.begin(), names.end(), u"BG_SUMMARY"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"TS_TEST_ID"), names.end());

  // Created but not bound to a link, so the field list has no project to read from. The call has
  // to fail, leave the list null and set the description.
  CComPtr<IUnknown> unbound = kxtest::MakeComposed<kxtest::CTestSimpleKeyFactory>();
  CComPtr<IBaseFactory> plain;
  ASSERT_EQ(unbound->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&plain)), S_OK);
  CComPtr<IList> none;
  EXPECT_EQ(plain->get_Fields(&none), static_cast<HRESULT>(0x800403FDu));  // 1021
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
}

TEST_F(FactoryNewListTest, SubtypesOfABoundFactoryAreTheTablesSubtypesBuiltOnce) {
  CComPtr<fieldvalues::TypesDouble> section = kxtest::MakeFake<fieldvalues::TypesDouble>();
  // Ids for two tables, so that a list built without regard to the factory's table would also show
  // the 9.
  section->ids[u"BUG"] = {u"1", u"4"};
  section->ids[u"TEST"] = {u"9"};
  fieldvalues::EntityFieldsTest::types = static_cast<IDispatchImpl<ICustomizationTypes>*>(section.p);
  CComPtr<ISupportEntitySubtypes> subtypes;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISupportEntitySubtypes>(), reinterpret_cast<void**>(&subtypes)), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(subtypes->get_Subtypes(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // Wrapped as a variant, the list is held as an IDispatch pointer, which can be compared directly
  // with the one the late-bound call returns.
  _variant_t first(static_cast<IDispatch*>(list.p));
  std::vector<std::u16string> ids;
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t subtype;
    ASSERT_EQ(list->get_Item(i, &subtype), S_OK);
    CComPtr<ICustomizationSubtype> read;
    ASSERT_EQ(subtype.vt, VT_DISPATCH);
    ASSERT_EQ(subtype.pdispVal->QueryInterface(KxIidOf<ICustomizationSubtype>(), reinterpret_cast<void**>(&read)), S_OK);
    BSTR id = nullptr;
    ASSERT_EQ(read->get_ID(&id), S_OK);
    ids.push_back(kxtest::TakeText(id));
  }
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"1", u"4"}));
  // The factory keeps the list it built.
  // Late-bound through the factory's IDispatch as well.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  _variant_t second = KxDispatchCall(dispatch, u"Subtypes", DISPATCH_PROPERTYGET);
  ASSERT_EQ(second.vt, VT_DISPATCH);
  EXPECT_EQ(second.pdispVal, first.pdispVal);
  // Both reads together made one list, so the second one was served from what the factory kept.
  EXPECT_EQ(section->subtypeListsMade, 1);
}

TEST_F(FactoryNewListTest, AddItemOfNullOffersANewVirtualEntityToTheConnection) {
  CComPtr<IDispatch> item;
  _variant_t none;
  // VT_NULL asks for a new item. VT_EMPTY, the default of a _variant_t, is refused further down.
  none.vt = VT_NULL;
  ASSERT_EQ(factory_->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(item);
  EXPECT_EQ(KxDispatchCall(item, u"Virtual", DISPATCH_PROPERTYGET), _variant_t(true));
  _variant_t id = KxDispatchCall(item, u"ID", DISPATCH_PROPERTYGET);
  ASSERT_EQ(id.vt, VT_I4);
  // The new entity has no id from the server yet. Its negative number keeps it apart from stored
  // ones such as 5 or 7.
  EXPECT_LT(id.lVal, 0);
  EXPECT_EQ(connection_.events, (std::vector<std::u16string>{u"OnAddingItem BUG object"}));
  // The adding flag has to be down again after a success and, as checked below, after a refusal.
  EXPECT_FALSE(composed_->Adding());

  // A refusal fails the add with the event error and hands nothing out.
  connection_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  CComPtr<IDispatch> refused;
  EXPECT_EQ(factory_->AddItem(none, &refused), static_cast<HRESULT>(0x80040708u));
  EXPECT_EQ(refused, nullptr);
  EXPECT_FALSE(composed_->Adding());
  // Without the refusing handler, the errors below can come from the item data alone.
  connection_.onAdding = nullptr;

  const struct {
    const char* name;
    _variant_t data;
    HRESULT expected;
  } refusals[] = {
      {"empty item data", _variant_t(), E_INVALIDARG},
      {"item data of the factories that create on the server", _variant_t(u"BG_SUMMARY"), E_NOTIMPL},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    CComPtr<IDispatch> none2;
    EXPECT_EQ(factory_->AddItem(refusal.data, &none2), refusal.expected);
    EXPECT_EQ(none2, nullptr);
  }
  EXPECT_EQ(factory_->AddItem(none, nullptr), E_POINTER);
}

TEST_F(FactoryNewListTest, TheSimpleKeyLevelDeletesWithItsKindsRequest) {
  // Holds a reference to both entities while they are put into the array.
  std::vector<CComPtr<IDispatch>> items;
  for (LONG id : {5, 7}) {
    _variant_t number;
    number.vt = VT_I4;
    number.lVal = id;
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory_->get_Item(number, &item), S_OK);
    items.push_back(item);
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    // The second argument makes the variant add a reference of its own, which it releases at the
    // end of the round. SafeArrayPutElement copies the variant, so the array has its own reference
    // too.
    _variant_t element(items[static_cast<size_t>(i)].p, true);
    ASSERT_EQ(SafeArrayPutElement(array, &i, &element), S_OK);
  }
  VARIANT wrapped;
  wrapped.vt = VT_ARRAY | VT_VARIANT;
  wrapped.parray = array;
  // False hands the array over without a copy. From here held destroys it, and wrapped must not be
  // cleared as well.
  _variant_t held(wrapped, false);
  Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(WriteFieldRecord({{"IDS", "5,7"}})));
  ASSERT_EQ(factory_->RemoveItem(held), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("DeleteSimpleKeyEntity");
  ASSERT_EQ(calls.size(), 1u);
  FieldItems sent;
  // The record is recognised by its opening brace, so its position among the arguments does not
  // matter. If several match, the last is taken.
  for (const auto& argument : calls[0].arguments)
    if (!argument.value.empty() && argument.value[0] == '{') sent = kxtest::ReadFieldRecord(argument.value);
  // Two entities make one request, with their ids joined by a comma in the order of the array.
  EXPECT_EQ(sent, (FieldItems{{"TABLE_NAME", "BUG"}, {"IDS", "5,7"}}));
}

}  // namespace
