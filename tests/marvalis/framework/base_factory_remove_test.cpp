// A factory's removal of items over the loopback server: the items' checks and announcements, the
// one deletion request, the object cache and the event after; and the add and remove permission
// checks over the customization's real permissions section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/remapi_context.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "kx/safearray.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/link_answers.h"

namespace factorytest {
namespace {

// These are failure codes of FACILITY_ITF, 0x80040000 plus the message number: 0x0708 is 7 * 256 +
// 8 = 1800, and 0x058E is 5 * 256 + 142 = 1422.
constexpr HRESULT kRefusedByHandler = static_cast<HRESULT>(0x80040708);  // 1800
constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);          // 1422
constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);             // 1421

// An entity object that answers its id.
class IdEntity : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  // IDispatch is answered through IBaseField, so an entity can travel in a VT_DISPATCH variant and
  // be queried back to IBaseField by whoever needs its id.
  BEGIN_COM_MAP(IdEntity)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* value) override {
    *value = _variant_t(id).Detach();
    return S_OK;
  }
  // The tests use positive ids for stored entities and negative ones for entities that are new and
  // unknown to the server.
  LONG id = 0;
};

CComPtr<IdEntity> EntityWithId(LONG id) {
  return kxtest::MakeFake<IdEntity>([id](IdEntity& entity) { entity.id = id; });
}

// The removal events, in order; the test may refuse the n-th announcement (1-based).
class RemovalEvents : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  // Asks the announced object for its id and logs it with the table. An object that is no entity
  // leaves the id empty and is logged as "?", so a wrong argument shows up in the compared text
  // instead of crashing the handler.
  VARIANT_BOOL Fire_OnDeletingItem(BSTR table, VARIANT object) override {
    _variant_t id;
    CComPtr<IBaseField> entity;
    if (object.vt == VT_DISPATCH && object.pdispVal &&
        SUCCEEDED(object.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))))
      entity->get_ID(&id);
    events.push_back(u"OnDeletingItem " + std::u16string(table) + u" " +
                     (id.vt == VT_I4 ? KxFromUtf8(std::to_string(id.lVal)) : u"?"));
    // The event is already in the list, so the size is its 1-based number: with refuseAt 2 the
    // second announcement is refused. The default 0 matches no event, because the size is at least
    // 1 here.
    return static_cast<int>(events.size()) == refuseAt ? VARIANT_FALSE : VARIANT_TRUE;
  }
  void Fire_OnDeleteItem(BSTR table) override { events.push_back(u"OnDeleteItem " + std::u16string(table)); }
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch**) override { return E_NOTIMPL; }

  int refuseAt = 0;
  std::vector<std::u16string> events;
};

// A one-dimensional SAFEARRAY of VARIANTs holding the values.
_variant_t ArrayOf(const std::vector<_variant_t>& values) {
  // An empty vector gives a real array with no elements, which RemoveItem accepts, unlike an empty
  // variant, which it refuses.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    // SafeArrayPutElement copies the variant and adds a reference to an object in it, so the array
    // stays valid after the caller's values are gone.
    EXPECT_EQ(SafeArrayPutElement(array, &i, const_cast<_variant_t*>(&values[static_cast<size_t>(i)])), S_OK);
  }
  VARIANT wrapped;
  VariantInit(&wrapped);
  wrapped.vt = VT_ARRAY | VT_VARIANT;
  wrapped.parray = array;
  // With false the variant takes over the array instead of copying it, and destroys it in its own
  // destructor. The local VARIANT must therefore not be cleared here.
  return _variant_t(wrapped, false);
}

// With true the variant takes its own reference, so the entity outlives the temporary pointer that
// EntityWithId returns.
_variant_t Object(const CComPtr<IdEntity>& entity) { return _variant_t(static_cast<IDispatch*>(entity.p), true); }

class RemoveItemTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    // The context is given the address of a fixture member. TearDown takes it back before the base
    // fixture closes down, so no event can reach a destroyed object.
    ServerLink().Context()->SetConnection(&events_);
  }
  void TearDown() override {
    ServerLink().Context()->SetConnection(nullptr);
    FactoryTest::TearDown();
  }
  // Whether the factory's object cache holds the id.
  bool Cached(LONG id) {
    RefPtr<CKxBaseField> entity;
    // FindCachedItem only looks the id up, whereas GetItem would make the entity and so turn every
    // check into a hit.
    return factory_->FindCachedItem(_variant_t(id), entity) == S_OK;
  }
  size_t Deletions() { return Server().CallCount("DeleteSimpleKeyEntity"); }

  RemovalEvents events_;
};

TEST_F(RemoveItemTest, ARefusedAnnouncementEndsTheRemovalBeforeAnythingIsDeleted) {
  events_.refuseAt = 2;
  const _variant_t items = ArrayOf({Object(EntityWithId(5)), Object(EntityWithId(6)), Object(EntityWithId(7))});
  EXPECT_EQ(factory_->RemoveItem(items, true), kRefusedByHandler);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  // The refusal of item 6 stops the loop, so item 7 is not announced. Item 5, though already
  // accepted, is not deleted either: the request is sent after all announcements have passed.
  EXPECT_EQ(events_.events, (std::vector<std::u16string>{u"OnDeletingItem BUG 5", u"OnDeletingItem BUG 6"}));
  EXPECT_EQ(Deletions(), 0u);
}

TEST_F(RemoveItemTest, NothingStoredToRemoveSendsNothing) {
  struct Case {
    const char* name;
    _variant_t items;
    size_t announcements;
  };
  const Case cases[] = {
      {"an empty array", ArrayOf({}), 0},
      {"new entities only", ArrayOf({Object(EntityWithId(-3)), Object(EntityWithId(-4))}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by the cases, so it is emptied to let each count stand for one call.
    // New entities are announced like stored ones, but without a stored id there is neither a
    // request nor a closing event.
    events_.events.clear();
    EXPECT_EQ(factory_->RemoveItem(c.items, true), S_OK);
    EXPECT_EQ(events_.events.size(), c.announcements) << "and no OnDeleteItem";
  }
  EXPECT_EQ(Deletions(), 0u);
}

TEST_F(RemoveItemTest, StoredItemsAreDeletedInOneRequestAndLeaveTheCache) {
  RefPtr<CKxBaseField> made;
  // GetItem puts the three entities into the object cache, which gives the later checks something
  // to lose. Id 9 is left out of the removal as the control.
  for (LONG id : {5, 7, 9}) ASSERT_EQ(factory_->GetItem(_variant_t(id), &made), S_OK);
  ASSERT_TRUE(Cached(5) && Cached(7) && Cached(9));
  Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5,7"}})));

  // The new entity sits between two stored ones to show that it is skipped rather than ending the
  // list: it is announced as -2, yet the request carries just "5,7".
  const _variant_t items = ArrayOf({Object(EntityWithId(5)), Object(EntityWithId(-2)), Object(EntityWithId(7))});
  ASSERT_EQ(factory_->RemoveItem(items, true), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Deletions(), 1u);
  const FieldItems sent = kxtest::ReadFieldRecord(Server().CallsOf("DeleteSimpleKeyEntity")[0].arguments[0].value);
  EXPECT_EQ(sent, (FieldItems{{"TABLE_NAME", "BUG"}, {"IDS", "5,7"}}));
  EXPECT_FALSE(Cached(5));
  EXPECT_FALSE(Cached(7));
  EXPECT_TRUE(Cached(9)) << "an item not removed stays";
  EXPECT_EQ(events_.events, (std::vector<std::u16string>{u"OnDeletingItem BUG 5", u"OnDeletingItem BUG -2",
                                                         u"OnDeletingItem BUG 7", u"OnDeleteItem BUG"}));
}

TEST_F(RemoveItemTest, NoItemsOrAnItemThatIsNoEntityIsRefused) {
  // A default variant is VT_EMPTY and the next one VT_NULL; both mean that no items were given,
  // which is an error, while an array without elements is not.
  EXPECT_EQ(factory_->RemoveItem(_variant_t(), true), E_INVALIDARG);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  EXPECT_EQ(factory_->RemoveItem(null, true), E_INVALIDARG);
  // An object that has IDispatch but is not an entity. The variant adds its reference before the
  // temporary from MakeFake is destroyed at the end of the statement.
  const _variant_t notAnEntity(static_cast<IDispatch*>(kxtest::MakeFake<kxtest::FakeOuter>().p), true);
  EXPECT_EQ(factory_->RemoveItem(ArrayOf({notAnEntity}), true), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"An item to remove is not an entity of the factory.");
  EXPECT_TRUE(events_.events.empty());
  EXPECT_EQ(Deletions(), 0u);
}

// The fixture's user (group mask "1") may neither add nor delete defects.
TEST_F(RemoveItemTest, AUserWithoutTheRightsMayNeitherRemoveNorAddUnlessTheCheckIsSkipped) {
  // Installs a permissions section under which the fixture's user lacks both rights. The other
  // removal tests do without this step and so are not refused.
  UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
  EXPECT_EQ(factory_->RemoveItem(ArrayOf({Object(EntityWithId(5))}), true), kNoRemove);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_TRUE(events_.events.empty()) << "refused before the announcement";
  // Both add checks are asked because each has to refuse by itself; neither result depends on the
  // other call.
  EXPECT_EQ(factory_->BeforeAddItem(), kNoAdd);
  EXPECT_EQ(factory_->VerifyAddItem(), kNoAdd);

  // Without the permission check (the caller decided it) the removal goes on.
  Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(""));
  EXPECT_EQ(factory_->RemoveItem(ArrayOf({Object(EntityWithId(5))}), false), S_OK);
  EXPECT_EQ(Deletions(), 1u);
}

TEST_F(RemoveItemTest, TheListedTablesAreNotGrouped) {
  // The flag starts as the opposite of the expected answer, so a call that succeeds without
  // writing it fails the test. The second call starts from VARIANT_FALSE for the same reason.
  VARIANT_BOOL grouped = VARIANT_TRUE;
  ASSERT_EQ(factory_->IsGroupingSupported(u"RELEASE_CYCLES", &grouped), S_OK);
  EXPECT_EQ(grouped, VARIANT_FALSE);
  ASSERT_EQ(factory_->IsGroupingSupported(u"BUG", &grouped), S_OK);
  EXPECT_EQ(grouped, VARIANT_TRUE);
  EXPECT_EQ(factory_->IsGroupingSupported(u"BUG", nullptr), E_POINTER);
}

// The owner of a child factory answers the factory's notifications.
class Owner : public CBase {
 public:
  // Records the event number, then answers in two ways, through the payload's text and through the
  // return value, so that the test can follow both back to the caller.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    heard.push_back(payload.event);
    payload.text = u"owner's answer";
    return 7;
  }
  std::vector<LONG> heard;
};

TEST_F(RemoveItemTest, TheOwnerHearsTheFactorysNotificationAndAnswersIt) {
  // A child factory whose owner has type code 5 and the key OWNER-KEY. The owner subscribes under
  // exactly this pair below; with another code or text the notification would not reach it.
  kxtest::TestFactoryData child(bug_);
  ASSERT_EQ(child.InitializeFactory(5, _variant_t(u"OWNER-KEY"), false, ServerLink()), S_OK);
  Owner owner;
  const CEntityKey ownerKey(5, u"OWNER-KEY");
  ASSERT_EQ(project_->Subscribe(ownerKey, &owner, CEntityKey()), S_OK);
  LONG event = 17;
  CBstr data(u"BG_SUMMARY");
  // The 7 is the owner's return value handed through, and data, which went in as BG_SUMMARY, comes
  // back with the owner's text.
  EXPECT_EQ(child.NotifyOwner(&event, data), 7);
  EXPECT_EQ(owner.heard, std::vector<LONG>{17});
  EXPECT_EQ(Text(data), u"owner's answer");
  EXPECT_EQ(child.NotifyOwner(nullptr, data), E_POINTER);
  // The project was given the address of a local object, so the subscription has to end before
  // owner goes out of scope.
  project_->Unsubscribe(ownerKey, &owner);
}

}  // namespace
}  // namespace factorytest
