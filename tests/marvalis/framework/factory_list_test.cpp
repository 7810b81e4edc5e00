// A factory list's own members over the fake factory: what it accepts as items, its ids, total
// count, ratios, in-filter flags, Refresh and Fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "factory_list_fixture.h"
#include "kx/com/error_info.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/error_codes.h"

namespace {

using listfakes::As;
using listfakes::Factory;
using listfakes::MakeList;
using listfakes::ObjectValue;

using kxtest::kNotConnected;

// Checks what a factory list answers outside Post, on lists that MakeList builds over the fake
// factory. A server-backed list starts from ids and gets its entities from the factory; an
// object-mode list starts empty here and holds the objects added to it. CountOf, IdsOf and FlagsOf
// read the state back through the list's interfaces, with positions counted from 1. The first
// fixture uses a link without a connection; the second logs in, because the fields of a
// server-backed list need a connected project.
class FactoryListTest : public ::testing::Test {
 protected:
  CComPtr<Factory> factory_ = kxtest::MakeFake<Factory>();
  CRemApiLinkXPtr link_;
};

LONG CountOf(IList* list) {
  LONG count = -1;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  return count;
}

// Reads the ids through the id list that the list hands out. The total is asked of that id list
// too, which checks that the count travels with the ids.
std::vector<_variant_t> IdsOf(IList* list, LONG* total = nullptr) {
  CComPtr<_IListEx> ex = As<_IListEx>(list);
  CComPtr<IList> ids;
  EXPECT_EQ(ex->GetIdList(&ids), S_OK);
  std::vector<_variant_t> values;
  for (LONG i = 1; i <= CountOf(ids); ++i) {
    _variant_t value;
    EXPECT_EQ(ids->get_Item(i, value.GetAddress()), S_OK);
    values.push_back(value);
  }
  if (total) { EXPECT_EQ(As<ISupportTotalCount>(ids)->get_TotalCount(total), S_OK); }
  return values;
}

TEST_F(FactoryListTest, OnlyObjectsAreItemsAndAServerBackedListTakesOnlyEntities) {
  CComPtr<IList> objects = MakeList(factory_, link_, {}, true);
  CComPtr<IList> backed = MakeList(factory_, link_, {1});
  CComPtr<listfakes::Entity> entity = listfakes::MakeEntity(_variant_t(7), factory_->journal);
  const _variant_t plain = ObjectValue(kxtest::MakeFake<listfakes::Plain>());
  IDispatch* entityDispatch = static_cast<IBaseField*>(entity.get());
  // The variant holds the address of entityDispatch and no reference of its own, so that pointer
  // and the entity must outlive the cases.
  VARIANT byReference;
  byReference.vt = VT_BYREF | VT_DISPATCH;
  byReference.ppdispVal = &entityDispatch;

  struct Case {
    const char* name;
    IList* list;
    _variant_t item;
    HRESULT expected;
  };
  const Case cases[] = {
      {"text, object mode", objects, _variant_t(u"5"), E_INVALIDARG},
      {"number, object mode", objects, _variant_t(5), E_INVALIDARG},
      {"empty, object mode", objects, _variant_t(), E_INVALIDARG},
      {"text, server-backed", backed, _variant_t(u"5"), E_INVALIDARG},
      {"not an entity, server-backed", backed, plain, E_INVALIDARG},
      {"not an entity, object mode", objects, plain, S_OK},
      {"entity by reference, object mode", objects, byReference, S_OK},
      {"entity by reference, server-backed", backed, byReference, S_OK},
  };
  // The cases share the two lists, so accepted items stay: afterwards each list holds two items.
  // Position 1 is therefore valid below, and E_INVALIDARG there is about the text, not the index.
  for (const Case& c : cases) EXPECT_EQ(c.list->Add(c.item), c.expected) << c.name;
  // The server-backed list stored the entity's id after its own.
  EXPECT_EQ(IdsOf(backed), (std::vector<_variant_t>{_variant_t(1), _variant_t(7)}));

  // The other ways in refuse a text alike.
  const _variant_t text(u"5");
  for (IList* list : {objects.get(), backed.get()}) {
    const LONG before = CountOf(list);
    EXPECT_EQ(list->Insert(1, text), E_INVALIDARG);
    EXPECT_EQ(As<IList2>(list)->put_Item(1, text), E_INVALIDARG);
    EXPECT_EQ(CountOf(list), before);
    CComPtr<IList> source;
    // A plain list takes a text, which gives CopyFrom an enumerator over an item that a factory
    // list must refuse.
    ASSERT_EQ(CBaseListImpl::CreatePlainList(&source), S_OK);
    ASSERT_EQ(source->Add(text), S_OK);
    CComPtr<IUnknown> items;
    ASSERT_EQ(source->get__NewEnum(&items), S_OK);
    EXPECT_EQ(As<IList2>(list)->CopyFrom(items, 1), E_INVALIDARG);
    EXPECT_EQ(CountOf(list), 0);  // CopyFrom clears before it reads
  }
}

TEST_F(FactoryListTest, IdsComeAsStoredWithoutMakingEntitiesAndCarryTheTotalCount) {
  // The total of 250 is passed apart from the three ids and must come back as given, not as the
  // number of items.
  CComPtr<IList> list = MakeList(factory_, link_, {4, 9, 2}, false, nullptr, 250);
  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(As<_IListEx>(list)->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  LONG total = 0;
  EXPECT_EQ(IdsOf(list, &total), (std::vector<_variant_t>{_variant_t(4), _variant_t(9), _variant_t(2)}));
  EXPECT_EQ(total, 250);
  EXPECT_EQ(factory_->itemRequests, 0);

  // Without a server count the total is the number of items; an empty list still offers ids.
  CComPtr<IList> objects = MakeList(factory_, link_, {}, true);
  EXPECT_EQ(As<_IListEx>(objects)->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  EXPECT_EQ(objects->Add(ObjectValue(static_cast<IBaseField*>(listfakes::MakeEntity(_variant_t(31), nullptr)))),
            S_OK);
  // The plain object has no id to give, so it is left out of the ids but still counted: one id,
  // total 2.
  EXPECT_EQ(objects->Add(ObjectValue(kxtest::MakeFake<listfakes::Plain>())), S_OK);
  EXPECT_EQ(IdsOf(objects, &total), (std::vector<_variant_t>{_variant_t(31)}));
  EXPECT_EQ(total, 2);
}

TEST_F(FactoryListTest, TheListOfHostsGivesAHostsFieldHoIdAsItsId) {
  // The id and HO_ID differ in value and type, so the answer shows which was read: "H-8" in the
  // list of hosts, 8 in the other.
  CComPtr<listfakes::Host> host = kxtest::MakeFake<listfakes::Host>([](listfakes::Host& h) {
    h.id = _variant_t(8);
    h.hostId = _variant_t(u"H-8");
  });
  // An entity that is no host keeps its own id, 31, even in the list of hosts.
  const _variant_t other = ObjectValue(static_cast<IBaseField*>(listfakes::MakeEntity(_variant_t(31), nullptr)));
  struct Case {
    const char* name;
    CComPtr<IList> list;
    std::vector<_variant_t> ids;
  };
  const Case cases[] = {
      {"hosts", MakeList<listfakes::TestHost>(factory_, link_, {}, true), {_variant_t(u"H-8"), _variant_t(31)}},
      {"other entities", MakeList(factory_, link_, {}, true), {_variant_t(8), _variant_t(31)}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.list->Add(ObjectValue(static_cast<IHost*>(host.get()))), S_OK) << c.name;
    ASSERT_EQ(c.list->Add(other), S_OK) << c.name;
    EXPECT_EQ(IdsOf(c.list), c.ids) << c.name;
  }
}

TEST_F(FactoryListTest, RatiosAnswerOnlyWhileTheyNumberTheItems) {
  CComPtr<IList> list = MakeList(factory_, link_, {4, 9});
  CComPtr<IFactoryList> factoryList = As<IFactoryList>(list);
  // Starting at 77 makes the 0 read afterwards proof that the method cleared the output itself.
  LONG ratio = 77;
  EXPECT_EQ(factoryList->get_Ratio(1, &ratio), S_FALSE);
  EXPECT_EQ(ratio, 0);
  for (LONG bad : {LONG{0}, LONG{3}, LONG{-1}}) {
    ratio = 77;
    EXPECT_EQ(factoryList->get_Ratio(bad, &ratio), E_INVALIDARG) << bad;
    EXPECT_EQ(ratio, 0) << bad;
  }
  EXPECT_EQ(factoryList->get_Ratio(1, nullptr), E_POINTER);

  // SetRatios is called on the implementation class. The static casts check nothing, so the
  // pointer must really come from a CFactoryListObject.
  static_cast<CBaseFactoryList<IFactoryList>*>(static_cast<CFactoryListObject*>(factoryList.get()))
      ->SetRatios({80, 65});
  EXPECT_EQ(factoryList->get_Ratio(2, &ratio), S_OK);
  EXPECT_EQ(ratio, 65);
  // Two ratios now face three items, so even position 2, which just gave 65, has no ratio.
  EXPECT_EQ(list->Add(ObjectValue(static_cast<IBaseField*>(listfakes::MakeEntity(_variant_t(5), nullptr)))), S_OK);
  EXPECT_EQ(factoryList->get_Ratio(2, &ratio), S_FALSE);
  EXPECT_EQ(ratio, 0);
}

CComPtr<IHierarchySupportList> Hierarchy(IList* list) { return As<IHierarchySupportList>(list); }

std::vector<VARIANT_BOOL> FlagsOf(IList* list) {
  std::vector<VARIANT_BOOL> flags;
  for (LONG i = 1; i <= CountOf(list); ++i) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a flag the list did not write shows
    // up in the comparison.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(Hierarchy(list)->get_IsInFilter(i, &flag), S_OK) << i;
    flags.push_back(flag);
  }
  return flags;
}

TEST_F(FactoryListTest, AnAncestorKeptForTheTreeIsNotInTheFilter) {
  const std::vector<bool> flags = {false, true, true};
  CComPtr<IList> list = MakeList(factory_, link_, {1, 10, 11}, false, &flags);
  EXPECT_EQ(FlagsOf(list), (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE}));
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(Hierarchy(list)->get_IsInFilter(0, &flag), E_INVALIDARG);
  EXPECT_EQ(Hierarchy(list)->get_IsInFilter(4, &flag), E_INVALIDARG);
  EXPECT_EQ(Hierarchy(list)->get_IsInFilter(1, nullptr), E_POINTER);
  // Unlike get_Ratio, a refused call leaves the output as it was.
  EXPECT_EQ(flag, 7);
}

TEST_F(FactoryListTest, TheFlagsFollowTheItems) {
  const _variant_t added = ObjectValue(static_cast<IBaseField*>(listfakes::MakeEntity(_variant_t(50), nullptr)));
  struct Case {
    const char* name;
    std::function<HRESULT(IList*)> change;
    std::vector<VARIANT_BOOL> expected;
  };
  const VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
  // Each case starts from {F, T, F}. A new item counts as in the filter: inserting at 2 puts a T
  // there and pushes the old T to 3, giving {F, T, T, F}, and replacing item 3 turns its F into T.
  // Existing flags move with their items, so swapping 1 and 2 gives {T, F, F}.
  const Case cases[] = {
      {"add", [&](IList* l) { return l->Add(added); }, {F, T, F, T}},
      {"insert", [&](IList* l) { return l->Insert(2, added); }, {F, T, T, F}},
      {"remove", [](IList* l) { return l->Remove(1); }, {T, F}},
      {"swap", [](IList* l) { return l->Swap(1, 2); }, {T, F, F}},
      {"replace", [&](IList* l) { return As<IList2>(l)->put_Item(3, added); }, {F, T, T}},
      {"refused insert", [](IList* l) { return l->Insert(2, _variant_t(u"x")) == E_INVALIDARG ? S_OK : E_FAIL; },
       {F, T, F}},
      {"clear", [](IList* l) { return As<IList2>(l)->Clear(); }, {}},
  };
  for (const Case& c : cases) {
    const std::vector<bool> flags = {false, true, false};
    CComPtr<IList> list = MakeList(factory_, link_, {1, 10, 2}, false, &flags);
    ASSERT_EQ(c.change(list), S_OK) << c.name;
    EXPECT_EQ(FlagsOf(list), c.expected) << c.name;
  }
}

TEST_F(FactoryListTest, FlagsThatDoNotNumberTheItemsAnswerNothing) {
  const std::vector<bool> flags = {true};
  // One flag for two items: the flags are ignored as a whole, so even position 1, which has one,
  // answers S_FALSE.
  CComPtr<IList> list = MakeList(factory_, link_, {1, 2}, false, &flags);
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(Hierarchy(list)->get_IsInFilter(1, &flag), S_FALSE);
  EXPECT_EQ(flag, 7);
}

TEST_F(FactoryListTest, RefreshRunsTheFilterAgainAndReplacesTheIds) {
  CComPtr<IList> list = MakeList(factory_, link_, {4, 9});
  factory_->refreshIds = {3, 8, 12};
  EXPECT_EQ(As<IFactoryList>(list)->Refresh(), S_OK);
  EXPECT_EQ(factory_->refreshTexts, std::vector<std::u16string>{u"[Filter]{\r\nTABLE_NAME:BUG\r\n}\r\n"});
  EXPECT_EQ(IdsOf(list), (std::vector<_variant_t>{_variant_t(3), _variant_t(8), _variant_t(12)}));
}

TEST_F(FactoryListTest, FieldsNeedAConnectedProject) {
  CComPtr<IList> fields;
  EXPECT_EQ(As<IFactoryList>(MakeList(factory_, link_, {1}))->get_Fields(&fields), kNotConnected);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
  // The null output is refused before the connection is looked at, since this link is not
  // connected either.
  EXPECT_EQ(As<IFactoryList>(MakeList(factory_, link_, {1}))->get_Fields(nullptr), E_POINTER);
}

class FactoryListLinkTest : public kxtest::LoggedInServerLinkTest {
 protected:
  CComPtr<Factory> factory_ = kxtest::MakeFake<Factory>();
};

TEST_F(FactoryListLinkTest, FieldsOfAServerBackedListAreItsFactorysUntilTheProjectIsLeft) {
  CComPtr<IList> factoryFields;
  ASSERT_EQ(CBaseListImpl::CreatePlainList(&factoryFields), S_OK);
  factory_->fields = factoryFields;
  CComPtr<IFactoryList> list = As<IFactoryList>(MakeList(factory_, ServerLink(), {1}));
  CComPtr<IList> fields;
  ASSERT_EQ(list->get_Fields(&fields), S_OK);
  EXPECT_EQ(fields.get(), factoryFields.get());

  // The list was made while connected, so the refusal that follows shows that get_Fields checks
  // the connection when called, not only at creation.
  ServerLink().DisconnectProject(false);
  ServerLink().ReleaseUserSession();
  // Emptied first, so the null check below shows that the refused call handed out nothing.
  fields.Release();
  EXPECT_EQ(list->get_Fields(&fields), kNotConnected);
  EXPECT_EQ(fields.get(), nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
}

}  // namespace
