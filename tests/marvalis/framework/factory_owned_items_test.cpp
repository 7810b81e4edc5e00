// The key-field factories against the loopback server: the owner and version context that owned,
// child, tree and dependent factories add to their list request, the deletion's confirmed ids,
// the dependent removal guarded by the owner's modify right, and AddItem in the owned and the
// simple-key bodies with the connection's OnAddingItem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kind_factory_fixture.h"
#include "kx/com/combstr.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace kindtest {
namespace {

// Each case binds a factory and compares what follows TABLE_NAME. A baselined owner 12 with
// baseline 3 gives BASELINE_ID 3 and then OWNER_ID 12, a versioned one its VERSION_NUMBER first. A
// dependent factory also names the owner's type, and without an owner nothing follows the table.
TEST_F(KindFactoryTest, TheListRequestCarriesTheOwnersContextAfterTheTable) {
  const struct {
    const char* name;
    Kind kind;
    const char16_t* table;
    LONG ownerType;
    _variant_t owner;
    FieldItems context;  // the items after TABLE_NAME
  } cases[] = {
      {"child factory of folder 12", Kind::kChild, u"ALL_LISTS", 1, _variant_t(12), {{"OWNER_ID", "12"}}},
      {"tree factory of folder 12", Kind::kTree, u"ALL_LISTS", 1, _variant_t(12), {{"OWNER_ID", "12"}}},
      {"baselined owner", Kind::kChild, u"ALL_LISTS", 1,
       OwnerKey(CBaselinedID(u"DEFAULT", u"PROJECT", 12, u"ALL_LISTS", 3)),
       {{"BASELINE_ID", "3"}, {"OWNER_ID", "12"}}},
      {"versioned owner", Kind::kTree, u"ALL_LISTS", 1,
       OwnerKey(CVersionedID(u"DEFAULT", u"PROJECT", 12, u"ALL_LISTS", 4)),
       {{"VERSION_NUMBER", "4"}, {"OWNER_ID", "12"}}},
      {"child factory without owner lists its table", Kind::kChild, u"ALL_LISTS", -1, NoOwner(), {}},
      {"dependent factory of test 12", Kind::kDependent, u"TEST_CRITERIA", 10, _variant_t(12),
       {{"OWNER_TYPE", "TEST"}, {"OWNER_ID", "12"}}},
      {"dependent factory without owner", Kind::kDependent, u"TEST_CRITERIA", -1, NoOwner(), {}},
      {"simple-key factory", Kind::kSimpleKey, u"BUG", -1, NoOwner(), {}},
  };
  size_t fetches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases use the same table, and a list left from an earlier one could answer NewList
    // without a fetch.
    DropLists(c.table);
    CComPtr<IBaseFactory> factory;
    ASSERT_NE(Bound(c.kind, c.table, c.ownerType, c.owner, factory), nullptr);
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // The counter runs over all cases, so each case has to add exactly one fetch. The last one is
    // then at index fetches - 1.
    ASSERT_EQ(Fetches(), ++fetches) << "one GetSimpleKeyEntity";
    const FieldItems sent = Request("GetSimpleKeyEntity", fetches - 1);
    // The filter request, then the table, then the context.
    for (const std::string& name : NamesBefore(sent, "TABLE_NAME"))
      EXPECT_TRUE(name == "IDS" || name == "FIELDS" || name == "LIMIT") << name;
    // Checked on its own, because a record without the table would make the split before and after
    // it meaningless.
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<std::string, std::string>("TABLE_NAME", KxToUtf8(c.table))),
              sent.end());
    EXPECT_EQ(After(sent, "TABLE_NAME"), c.context);
  }
}

TEST_F(KindFactoryTest, OnlyTheIdsTheDeletionReplyNamesLeaveTheObjectCache) {
  CComPtr<IBaseFactory> factory;
  ASSERT_NE(Bound(Kind::kSimpleKey, u"BUG", -1, NoOwner(), factory), nullptr);
  // The handler reads this by reference at each call. While it is empty the reply has a STATUS but
  // no IDS; once it is set, the reply names that id.
  std::string deleted;
  Server().SetCallHandler("DeleteSimpleKeyEntity", [&deleted](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(deleted.empty() ? kxtest::WriteFieldRecord({{"STATUS", "done"}})
                                              : kxtest::WriteFieldRecord({{"IDS", deleted}}));
  });
  CComPtr<IDispatch> before;
  ASSERT_EQ(factory->get_Item(_variant_t(5), &before), S_OK);
  // A reply without IDS confirmed nothing: the entity stays the cached one.
  ASSERT_EQ(factory->RemoveItem(_variant_t(5)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The request is the same full one in either case; what differs is how the reply is taken.
  EXPECT_EQ(Request("DeleteSimpleKeyEntity"), (FieldItems{{"TABLE_NAME", "BUG"}, {"IDS", "5"}}));
  CComPtr<IDispatch> kept;
  ASSERT_EQ(factory->get_Item(_variant_t(5), &kept), S_OK);
  EXPECT_EQ(kept.p, before.p);
  // A reply naming it drops it: the next Item makes a new entity.
  deleted = "5";
  ASSERT_EQ(factory->RemoveItem(_variant_t(5)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IDispatch> after;
  ASSERT_EQ(factory->get_Item(_variant_t(5), &after), S_OK);
  // The first entity is still held by before, so its address cannot be reused and a different
  // pointer really means a new object.
  EXPECT_NE(after.p, before.p);
}

// The right is asked for on the owner, not on the item being removed. Without an owner a checked
// type is refused although modifying is permitted, and nobody is asked. An unchecked type goes
// through although it is not permitted.
TEST_F(KindFactoryTest, ADependentRemovalNeedsTheOwnersModifyRightWhereTheTypeCarriesTheCheck) {
  const struct {
    const char* name;
    const char16_t* table;
    LONG ownerType;
    _variant_t owner;
    bool permitted;
    bool refused;
    bool asked;  // the owner's table was asked about
  } cases[] = {
      {"checked type, no group may modify the owner", u"TEST_CRITERIA", 10, _variant_t(12), false, true, true},
      {"checked type, a group may modify the owner", u"TEST_CRITERIA", 10, _variant_t(12), true, false, true},
      {"unchecked type", u"DASHBOARD_PAGE_ITEMS", 10, _variant_t(12), false, false, false},
      {"checked type without owner", u"TEST_CRITERIA", -1, NoOwner(), true, true, false},
  };
  Server().SetCallHandler("DeleteSimpleKeyEntity", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5"}}));
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What the doubles recorded in the previous case is cleared, so the counts below belong to
    // this case alone.
    permissions.modifyAsked.clear();
    permissions.modifyPermitted = c.permitted;
    connection_.deletingAnnounced = 0;
    const size_t deletions = Server().CallCount("DeleteSimpleKeyEntity");
    CComPtr<IBaseFactory> factory;
    ASSERT_NE(Bound(Kind::kDependent, c.table, c.ownerType, c.owner, factory), nullptr);
    const HRESULT hr = factory->RemoveItem(_variant_t(5));
    if (c.refused) {
      EXPECT_EQ(hr, static_cast<HRESULT>(0x8004058Eu));
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
      // The refusal comes before the deletion is announced and before anything is sent, so neither
      // the sinks nor the server learn of it.
      EXPECT_EQ(connection_.deletingAnnounced, 0);
      EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), deletions) << "nothing sent";
    } else {
      EXPECT_EQ(hr, S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
      EXPECT_EQ(connection_.deletingAnnounced, 1);
      EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), deletions + 1);
    }
    if (c.asked) {
      ASSERT_EQ(permissions.modifyAsked.size(), 1u);
      // Owner type 10 is asked about under its table name TEST, not under that of the dependent
      // items.
      EXPECT_EQ(permissions.modifyAsked[0].first, u"TEST");
      EXPECT_EQ(permissions.modifyAsked[0].second, Group());
    } else {
      EXPECT_TRUE(permissions.modifyAsked.empty());
    }
  }
  // A type code the registry does not know carries no owner check: the removal goes on (and
  // fails only for want of the type's items).
  permissions.modifyAsked.clear();
  // With modifying forbidden, a check that did run would end in 0x8004058E, so any other result
  // shows that it was skipped.
  permissions.modifyPermitted = false;
  CComObject<kxtest::CTestDependentKindFactory>* unknown = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestDependentKindFactory>::CreateInstance(&unknown), S_OK);
  // The new object has no reference yet. The fixture's list takes the first one and keeps it alive
  // past this test body.
  factories_.emplace_back(unknown->GetUnknown());
  ASSERT_EQ(unknown->Init(9999, u"NO_SUCH_TABLE"), S_OK);
  ASSERT_EQ(unknown->InitializeFactory(10, _variant_t(12), false, ServerLink()), S_OK);
  CComPtr<IBaseFactory> unknownFace;
  ASSERT_EQ(unknown->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&unknownFace)), S_OK);
  EXPECT_NE(unknownFace->RemoveItem(_variant_t(5)), static_cast<HRESULT>(0x8004058Eu));
  EXPECT_TRUE(permissions.modifyAsked.empty());
}

// The owned AddItem on a child factory of folders whose items are the folder test entities.
class OwnedAddItemTest : public KindFactoryTest {
 protected:
  // Releases the factory before the base takes down what it is bound to.
  void TearDown() override {
    factory_ = nullptr;
    KindFactoryTest::TearDown();
  }
  // Binds a child factory into factory_ and gives it a makeItem that builds folder entities.
  // Returns null when the binding failed, which the tests assert on first. The lambda uses the
  // fixture's script_, so the factory must not make items after the fixture is gone.
  kxtest::CTestChildKindFactory* Folders(LONG ownerType, const _variant_t& owner) {
    auto* made = Bound<kxtest::CTestChildKindFactory>(u"ALL_LISTS", ownerType, owner, factory_);
    if (made) {
      made->makeItem = [this](RefPtr<CKxBaseField>& entity) -> HRESULT {
        const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(u"ALL_LISTS");
        CComPtr<KindEntity> object = kxtest::MakeFake<KindEntity>();
        auto data = std::make_unique<FolderData>(type, script_);
        // Taken before the move, which leaves data null. From then on the pointer refers to the
        // data that was handed to the entity.
        CKxBaseField* held = data.get();
        object->Bind(std::move(data));
        entity = MakeComRefPtr<CKxBaseField>(held);
        return S_OK;
      };
    }
    return made;
  }
  // Whether the factory's list of all is still cached (a NewList that fetches nothing).
  bool ListCached() {
    // The question changes the answer: a miss fetches and fills the cache, so a second call right
    // after it returns true. Tests call it once to fill the cache and again to check it.
    const size_t fetches = Fetches();
    CComPtr<IList> list;
    EXPECT_EQ(factory_->NewList(CComBSTR(u""), &list), S_OK);
    return Fetches() == fetches;
  }
  static _variant_t Null() {
    _variant_t none;
    none.vt = VT_NULL;
    return none;
  }

  CComPtr<IBaseFactory> factory_;
};

TEST_F(OwnedAddItemTest, ANewItemOfAnOwnedFactoryTakesTheOwnersIdAndIsAnnouncedOnce) {
  ASSERT_NE(Folders(1, _variant_t(12)), nullptr);
  // Plain pointers without a reference, used for comparing addresses and not for calls.
  std::vector<IDispatch*> offered;
  connection_.onAdding = [&offered](const VARIANT& item) {
    // An item that is not an object is noted as null, so the count below still includes it and the
    // comparison fails.
    offered.push_back(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
    return VARIANT_TRUE;
  };
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory_->AddItem(Null(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(item);
  EXPECT_EQ(connection_.events, (std::vector<std::u16string>{u"OnAddingItem ALL_LISTS object"}));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], item.p) << "the event offers the new item";
  // Goes from the interface back to the test's own class, since the field data cannot be read
  // through IDispatch.
  auto* entity = dynamic_cast<KindEntity*>(item.p);
  ASSERT_NE(entity, nullptr);
  // The new folder's father is the owner's id 12, set by the factory without the caller giving it.
  EXPECT_EQ(Current(entity->Data(), u"AL_FATHER_ID"), u"12");
}

TEST_F(OwnedAddItemTest, WithoutOwnerANewItemIsRefusedBeforeTheListsAreDropped) {
  ASSERT_NE(Folders(-1, NoOwner()), nullptr);
  ASSERT_FALSE(ListCached()) << "the first list is fetched";
  CComPtr<IDispatch> item;
  // This is 0x80040057, not E_INVALIDARG, which is 0x80070057 and is what empty item data gives.
  EXPECT_EQ(factory_->AddItem(Null(), &item), static_cast<HRESULT>(0x80040057u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_EQ(item, nullptr);
  EXPECT_TRUE(connection_.events.empty());
  // The list cached at the start still answers, so a call refused for want of an owner does not
  // cost the next reader a fetch.
  EXPECT_TRUE(ListCached());
}

TEST_F(OwnedAddItemTest, EmptyItemDataIsRefusedEvenWithoutAnOutPointer) {
  ASSERT_NE(Folders(1, _variant_t(12)), nullptr);
  _variant_t empty;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &empty;
  // An empty value and a reference to one are treated alike, so the reference is followed before
  // the data is judged.
  for (const VARIANT* data : {static_cast<const VARIANT*>(&empty), static_cast<const VARIANT*>(&byRef)}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory_->AddItem(*data, &item), E_INVALIDARG);
    // Both arguments are wrong here and the item data decides. The missing out pointer is reported
    // just when the data is acceptable, as the call after the loop shows.
    EXPECT_EQ(factory_->AddItem(*data, nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(factory_->AddItem(Null(), nullptr), E_POINTER);
  EXPECT_TRUE(connection_.events.empty());
}

TEST_F(OwnedAddItemTest, ARefusingSinkLeavesNoItemAndTheListsDropped) {
  ASSERT_NE(Folders(1, _variant_t(12)), nullptr);
  ASSERT_FALSE(ListCached());
  connection_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory_->AddItem(Null(), &item), static_cast<HRESULT>(0x80040708u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(item, nullptr);
  // The sink is asked after the lists were dropped, so its refusal does not bring them back. A
  // missing owner, in contrast, is noticed before that.
  EXPECT_FALSE(ListCached()) << "the next NewList fetches again";
}

// Success does not mean that an item exists: for data that is neither null nor empty the result is
// S_OK with a null item and no event. A caller has to check the pointer.
TEST_F(OwnedAddItemTest, OtherItemDataMakeNothingAndSucceedAfterTheListsWereDropped) {
  ASSERT_NE(Folders(1, _variant_t(12)), nullptr);
  _variant_t filled(7L);
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &filled;
  const struct {
    const char* name;
    _variant_t data;
  } cases[] = {{"a number", _variant_t(5)}, {"a text", _variant_t(u"x")}, {"a reference to a number", byRef}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListCached();  // fills the cache again
    ASSERT_TRUE(ListCached());
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory_->AddItem(c.data, &item), S_OK);
    EXPECT_EQ(item, nullptr);
    EXPECT_FALSE(ListCached()) << "the next NewList fetches again";
  }
  EXPECT_TRUE(connection_.events.empty());
}

TEST_F(OwnedAddItemTest, ASinkThatAddsAgainGetsItsOwnItemAndTheOuterCallItsOwn) {
  ASSERT_NE(Folders(1, _variant_t(12)), nullptr);
  CComPtr<IDispatch> inner;
  // The sink adds an item itself, which calls the sink again. This flag ends that after one level,
  // so exactly two events are expected.
  bool once = false;
  connection_.onAdding = [&](const VARIANT&) {
    if (!once) {
      once = true;
      EXPECT_EQ(factory_->AddItem(Null(), &inner), S_OK);
    }
    return VARIANT_TRUE;
  };
  CComPtr<IDispatch> outer;
  ASSERT_EQ(factory_->AddItem(Null(), &outer), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(inner);
  ASSERT_TRUE(outer);
  // The inner call runs while the outer one is still in progress. Different pointers show that it
  // does not replace the item the outer call is making.
  EXPECT_NE(inner.p, outer.p);
  EXPECT_EQ(connection_.events.size(), 2u);
  // Folders binds one factory per test, so the last entry is the one in use. The concrete class is
  // needed to read its adding flag.
  auto* factory = dynamic_cast<kxtest::CTestChildKindFactory*>(factories_.back().p);
  ASSERT_NE(factory, nullptr);
  EXPECT_FALSE(factory->Adding()) << "the adding flag is cleared when both calls are done";
}

// The simple-key classes' AddItem: the lists are dropped before the item data is looked at.
TEST_F(KindFactoryTest, TheSimpleKeyBodyDropsTheListsFirstAndAddsOnlyForNull) {
  CComPtr<IBaseFactory> factory;
  ASSERT_NE(Bound(Kind::kSimpleKey, u"BUG", -1, NoOwner(), factory), nullptr);
  // Like ListCached above: a miss fetches and so fills the cache, which is why the loop calls it
  // twice before it adds.
  auto cached = [&]() {
    const size_t fetches = Fetches();
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK);
    return Fetches() == fetches;
  };
  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(item);
  EXPECT_EQ(connection_.events, (std::vector<std::u16string>{u"OnAddingItem BUG object"}));

  _variant_t empty;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &empty;
  const struct {
    const char* name;
    _variant_t data;
    HRESULT expected;
  } cases[] = {{"empty", empty, E_INVALIDARG}, {"a reference to empty", byRef, E_INVALIDARG},
               {"a number", _variant_t(5), S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cached();  // fills the cache again
    ASSERT_TRUE(cached());
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory->AddItem(c.data, &made), c.expected);
    EXPECT_EQ(made, nullptr);
    // Holds for the refused data as well as for the number, so even an E_INVALIDARG costs the next
    // NewList a fetch.
    EXPECT_FALSE(cached()) << "the lists were dropped first";
  }
  EXPECT_EQ(factory->AddItem(none, nullptr), E_POINTER);
  // Still the one event of the first add: neither the refused data, nor the number, nor the
  // missing out pointer reached the sink.
  EXPECT_EQ(connection_.events.size(), 1u);
}

}  // namespace
}  // namespace kindtest
