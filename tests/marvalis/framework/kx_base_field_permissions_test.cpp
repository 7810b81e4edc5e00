// The permission questions an entity answers over a real permissions section: its owner, the
// removal check of an id (the entity found in the object cache, else made by the table's factory,
// else none), the permission question of event 18, and the subtype refusal through the setter.
#include <gtest/gtest.h>

#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "entity_fields_fixture.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "late_bound_entity.h"
#include "metadata/object_type_manager.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/seam_guard.h"

namespace fieldvalues {
namespace {

constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);      // 1422
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);  // 1300
// The refusals of a removal, of a field change and of a key field all carry this one text, so only
// the result code tells them apart.
const std::u16string kNoPermissionText = u"You do not have the required permissions to execute this action.";

using kxtest::LateBoundEntity;

// The factory the factory getter hands out: its Item answers an object whose owner is `owner`, or
// fails.
class OwnerFactory : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  // The object answers a query for IDispatch through IBaseFactory, the interface by which it
  // inherits it.
  BEGIN_COM_MAP(OwnerFactory)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Item(VARIANT id, IDispatch** item) override {
    // The id is recorded before the failure is returned, so a refused lookup is counted as well;
    // the case of a missing item relies on that.
    requested.push_back(id);
    if (FAILED(itemResult)) return itemResult;
    CComPtr<permtest::NamedObject> object = kxtest::MakeFake<permtest::NamedObject>();
    object->fields[u"BG_RESPONSIBLE"] = owner;
    *item = kxtest::Hand<IDispatch>(std::move(object));
    return S_OK;
  }

  // These are static because the maker function creates a new factory on each call and the test
  // never holds that instance. They outlive a single test, so SetUp resets them.
  static inline std::u16string owner;
  static inline HRESULT itemResult = S_OK;
  static inline std::vector<_variant_t> requested;
};

// Only the table BUG has a factory here. For another name the function fails and leaves the output
// untouched.
HRESULT MakeOwnerFactory(const CRemApiLinkXPtr&, const WCHAR* typeName, IDispatch** factory) {
  if (lstrcmpW(typeName, u"BUG") != 0) return E_INVALIDARG;
  *factory = kxtest::Hand<IDispatch>(kxtest::MakeFake<OwnerFactory>());
  return S_OK;
}

class EntityPermissionsTest : public EntityFieldsTest {
 protected:
  // The user may delete a defect only as its owner and change its summary only as its owner.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"2";
    return options;
  }
  void SetUp() override {
    EntityFieldsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the link is used.
    if (HasFatalFailure()) return;
    UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
    OwnerFactory::owner.clear();
    OwnerFactory::itemResult = S_OK;
    OwnerFactory::requested.clear();
  }
  void TearDown() override {
    // Cached entities go before the type descriptors they point at.
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    // The cache and this list each refer to the entities, so both must let go, and the project
    // reference after them, before the base fixture is torn down.
    cached_.clear();
    project_ = ProjectDataRef();
    EntityFieldsTest::TearDown();
  }

  // A stored defect of the id owned by `owner`, held by the project's object cache under its key.
  void CacheDefect(LONG id, const char16_t* owner) {
    const CObjectTypeInfo* bug = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    // The list keeps its own reference to the object, because the code below works with a plain
    // reference to the data inside it.
    cached_.push_back(kxtest::MakeFake<LateBoundEntity>([bug](LateBoundEntity& entity) { entity.Bind(bug); }));
    kxtest::SimpleKeyEntityData& data = cached_.back()->Data();
    ASSERT_EQ(data.Initialize(ServerLink(), false, false, false, _variant_t(static_cast<int>(id))), S_OK);
    // The owner field has to be a known name before a value is stored for it. Stored as a server
    // value, it can be read without a fetch and does not mark the entity as modified.
    ASSERT_EQ(data.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet({CBstr(u"BG_RESPONSIBLE")})), 0), S_OK);
    data.Fields().StoreServerValue(u"BG_RESPONSIBLE", owner);
    ASSERT_TRUE(project_->GetObjectCache(u"BUG").Add(data.GetObjectKey(), MakeComRefPtr<ICachedEntity>(&data)));
  }

  ProjectDataRef project_;
  std::vector<CComPtr<LateBoundEntity>> cached_;
};

TEST_F(EntityPermissionsTest, ARemovalIsDecidedOnTheEntityOfTheIdFromTheCacheOrTheFactory) {
  CacheDefect(7, u"alice");
  CacheDefect(8, u"bob");
  CRemApiLinkXPtr deleter = fieldtest::SecondLink(link_, 0, u"4");
  CRemApiLinkXPtr stranger = fieldtest::SecondLink(link_, 0, u"1");
  // The user of the fixture's link is alice. For an owner-only group the check must therefore find
  // an owner: id 7 is hers and passes, id 8 belongs to bob and is refused. The deleter's group
  // passes for id 9 without an owner being found, and the stranger's group is refused even for
  // alice's entity.
  struct Case {
    const char* name;
    CRemApiLinkXPtr* link;
    LONG id;
    bool factories;
    HRESULT itemResult;
    HRESULT expected;
  };
  const Case cases[] = {
      {"the cached entity is the owner's", &ServerLink(), 7, false, S_OK, S_OK},
      {"the cached entity is another's", &ServerLink(), 8, false, S_OK, kNoRemove},
      {"a group that may delete needs no entity", &deleter, 9, false, S_OK, S_OK},
      {"a group without rights", &stranger, 7, false, S_OK, kNoRemove},
      {"not cached, no factories: no owner to match", &ServerLink(), 9, false, S_OK, kNoRemove},
      {"not cached, the factory's item is the owner's", &ServerLink(), 9, true, S_OK, S_OK},
      {"not cached, the factory has no such item", &ServerLink(), 9, true, E_INVALIDARG, kNoRemove},
  };
  // The entity that asks is number 3, which is none of the ids in the cases, so the decision
  // cannot come from its own data.
  auto& asking = Entity(u"BUG", 3, false, {u"BG_SUMMARY"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null getter stands for a process without factories. The guard lives for one pass of the
    // loop, so each case sets its own getter.
    kxtest::SeamGuard factories(&Global::SetFactoryByTypeNameGetter, c.factories ? &MakeOwnerFactory : nullptr);
    OwnerFactory::owner = u"alice";
    OwnerFactory::itemResult = c.itemResult;
    OwnerFactory::requested.clear();
    EXPECT_EQ(asking._VerifyRemoveItem(u"BUG", _variant_t(static_cast<int>(c.id)), *c.link), c.expected);
    if (FAILED(c.expected)) { EXPECT_EQ(kxtest::TakeErrorDescription(), kNoPermissionText); }
    // The factory must be asked exactly once and for the id in question. Id 9 is never cached,
    // which is what sends these cases to it.
    if (c.factories) {
      ASSERT_EQ(OwnerFactory::requested.size(), 1u);
      EXPECT_EQ(OwnerFactory::requested[0].lVal, c.id);
    }
  }
}

TEST_F(EntityPermissionsTest, TheOwnerIsTheTablesOwnerFieldOfTheEntity) {
  auto& owned = Entity(u"BUG", 7, false, {u"BG_RESPONSIBLE", u"BG_SUMMARY"});
  owned.Fields().StoreServerValue(u"BG_RESPONSIBLE", u"bob");
  // This entity knows the owner field but has no value for it, which gives an empty owner and a
  // success, unlike the unbound entity below.
  auto& unowned = Entity(u"BUG", 8, false, {u"BG_RESPONSIBLE"});
  // An entity never bound to a project.
  CComPtr<kxtest::SimpleKeyEntity> unboundObject =
      kxtest::MakeSimpleKeyEntity(Global::GetObjectTypeManager().FindByTableName(u"BUG"));
  kxtest::SimpleKeyEntityData& unbound = unboundObject->Data();

  BSTR owner = nullptr;
  ASSERT_EQ(owned._GetEntityOwner(CBstr(), &owner, ServerLink()), S_OK);
  EXPECT_EQ(kxtest::TakeText(owner), u"bob");
  ASSERT_EQ(unowned._GetEntityOwner(CBstr(), &owner, ServerLink()), S_OK);
  EXPECT_EQ(kxtest::TakeText(owner), u"");
  EXPECT_EQ(unbound._GetEntityOwner(CBstr(), &owner, ServerLink()), static_cast<HRESULT>(0x800403FD));
  // The variable held an earlier string's pointer before the failed call, so null shows that the
  // output is cleared on failure and a caller cannot free the old string again.
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(owned._GetEntityOwner(CBstr(), nullptr, ServerLink()), E_POINTER);
}

// Event 18 asks whether a field may be changed; a refusal gives up the entity's server lock.
TEST_F(EntityPermissionsTest, ThePermissionQuestionOfAFieldAnswersByTheUsersGroupsAndTheOwner) {
  CRemApiLinkXPtr modifier = fieldtest::SecondLink(link_, 0, u"4");
  struct Case {
    const char* name;
    CRemApiLinkXPtr* link;
    const char16_t* owner;
    const char16_t* field;
    LONG expected;
  };
  // The second and third cases share the group and the field and differ only in the owner. The
  // last uses the group that may modify, which shows that a key field is refused whatever the
  // rights, with a code of its own.
  const Case cases[] = {
      {"a group that may modify", &modifier, u"bob", u"BG_SUMMARY", S_OK},
      {"the owner in an owner-only group", &ServerLink(), u"alice", u"BG_SUMMARY", S_OK},
      {"another's entity in an owner-only group", &ServerLink(), u"bob", u"BG_SUMMARY", kNoPermission},
      {"a key field", &modifier, u"bob", u"BG_BUG_ID", static_cast<LONG>(0x80040517)},
  };
  LONG id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The id rises before use, so the cases run on entities 21 to 24 and none sees the owner
    // stored for another.
    auto& entity = Entity(u"BUG", ++id, false, {u"BG_RESPONSIBLE", u"BG_SUMMARY"});
    entity.Fields().StoreServerValue(u"BG_RESPONSIBLE", c.owner);
    CNotifyPayload payload{18, c.field};
    EXPECT_EQ(entity.OnNotify(payload, c.link), c.expected);
    if (FAILED(c.expected)) { EXPECT_EQ(kxtest::TakeErrorDescription(), kNoPermissionText); }
  }
}

TEST_F(EntityPermissionsTest, ARefusedPermissionQuestionGivesUpTheEntitysLock) {
  auto& entity = Entity(u"BUG", 12, false, {u"BG_RESPONSIBLE", u"BG_SUMMARY", u"BG_BUG_VER_STAMP"});
  entity.Fields().StoreServerValue(u"BG_RESPONSIBLE", u"bob");
  entity.Fields().StoreServerValue(u"BG_BUG_VER_STAMP", u"3");
  const kxtest::FieldItems state = {
      {"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_CLIENT_MACHINE_NAME", "alice-pc"}, {"LK_LOCK_TIME_OUT", "1"}};
  // The reply nests two records: the outer one is keyed by table name and id, "BUG_12", and its
  // value is the lock state written as text.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"BUG_12", kxtest::WriteFieldRecord(state)}})));
  bool changed = false;
  ASSERT_EQ(entity._LockObject(ServerLink(), &changed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The lock must really be held at this point, or the check at the end that it is gone would
  // prove nothing.
  ASSERT_TRUE(entity.IsLocked());

  // The answer to the unlock is queued before the question, because the refusal itself sends that
  // request. The owner is bob and the user alice, so an owner-only group is refused.
  Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
  CNotifyPayload payload{18, u"BG_SUMMARY"};
  EXPECT_EQ(entity.OnNotify(payload, &ServerLink()), kNoPermission);
  EXPECT_EQ(kxtest::TakeErrorDescription(), kNoPermissionText);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 1u);
  EXPECT_FALSE(entity.IsLocked());
}

// The whole setter refuses a changed subtype of a stored entity whose type keeps its subtype, also
// with the user-interface setter's field-check bypass raised, which passes over the value check
// (the fixture's customization has no subtypes to check the value against).
TEST_F(EntityFieldsTest, TheSetterRefusesChangingTheSubtypeOfAStoredEntity) {
  // The entity is stored, not virtual, and already has a subtype; the refusal depends on both. The
  // virtual entity at the end accepts the same value through the same call.
  auto& test = Entity(u"TEST", 9, false, {u"TS_TYPE"});
  test.Fields().StoreServerValue(u"TS_TYPE", u"MANUAL");
  EXPECT_EQ(test._put_Field(u"TS_TYPE", _variant_t(u"OTHER"), Item(test), ServerLink(), false),
            static_cast<HRESULT>(0x80040430));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You cannot change the subtype of this entity once it's no longer virtual.");
  CBstr current;
  test.Fields().CurrentValue(u"TS_TYPE", current);
  EXPECT_EQ(std::u16string(current.GetString()), u"MANUAL");
  EXPECT_FALSE(test.IsModified());
  // The event before the change has already fired when the refusal comes, so a listener can see a
  // setting begin that never completes.
  EXPECT_EQ(connection_.events, std::vector<std::u16string>{u"OnSettingItemValue TS_TYPE"}) << "no OnSetItemValue";

  auto& fresh = Entity(u"TEST", 0, true, {u"TS_TYPE"});
  EXPECT_EQ(fresh._put_Field(u"TS_TYPE", _variant_t(u"OTHER"), Item(fresh), ServerLink(), false), S_OK);
  fresh.Fields().CurrentValue(u"TS_TYPE", current);
  EXPECT_EQ(std::u16string(current.GetString()), u"OTHER");
}

}  // namespace
}  // namespace fieldvalues
