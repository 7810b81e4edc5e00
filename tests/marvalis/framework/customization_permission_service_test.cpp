// The permission service the extension service provider hands to client extensions, over a real
// permissions section: the add and remove checks, the owner of an entity object, and the field
// check run on the entity's own data object.
#include <gtest/gtest.h>

#include "connection/project_data.h"
#include "entity_fields_fixture.h"
#include "late_bound_entity.h"
#include "framework/customization_permission_service.h"
#include "framework_entities.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/error_codes.h"

namespace fieldvalues {
namespace {

using kxtest::kNotConnected;
// The low word of each code is the number beside it: 0x058D is 5 * 256 + 141 = 1421. The top bit
// makes FAILED() true for all four, which the add and remove test relies on to decide whether an
// error text is due.
constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);         // 1421
constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);      // 1422
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);  // 1300
constexpr HRESULT kKeyField = static_cast<HRESULT>(0x80040517);      // 1303
const std::u16string kNoPermissionText = u"You do not have the required permissions to execute this action.";

// An entity object as the entity classes build it: late-bound Field, and _IBaseFieldInternal2
// answering its key and type.
class KeyedEntity : public kxtest::LateBoundEntity, public _IBaseFieldInternal2 {
 public:
  BEGIN_COM_MAP(KeyedEntity)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(_IBaseFieldInternal2)
  END_COM_MAP()

  HRESULT get_KeyString(BSTR* key) override {
    *key = SysAllocString(data_->GetObjectKey().GetString());
    return S_OK;
  }
  HRESULT get_ObjectType(LONG* type) override {
    *type = data_->Type().entityType_;
    return S_OK;
  }
};

// Puts a permissions section behind alice's link, then lets tests build defects whose data objects
// do or do not sit in the project's object cache. entities_ owns the objects behind the raw
// pointers that Defect returns.
class PermissionServiceTest : public EntityFieldsTest {
 protected:
  // The fixture's user, alice, may delete a defect and change its summary only as its owner.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    // Group 2 gives the owner-only rights: adding to BUG is refused with it, while the second link
    // opened with 4 may add and delete.
    options.group = u"2";
    return options;
  }
  void SetUp() override {
    EntityFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    // The maker has to be in place before ServiceOf asks a provider for the service, and the
    // permissions section before the checks read it.
    seams_.Install(&Global::SetCustomizationPermissionServiceMaker, &Global::CreateCustomizationPermissionService);
    UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
  }
  // Runs even when SetUp stopped early, so project_ may still be null. The order is cache, own
  // entities, project reference, and last the base class's teardown.
  void TearDown() override {
    // Cached entities go before the type descriptors they point at.
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    entities_.clear();
    project_ = ProjectDataRef();
    EntityFieldsTest::TearDown();
  }

  // The service as an extension gets it: from the link's extension service provider.
  static CComPtr<ICustomizationPermissionService> ServiceOf(CRemApiLinkXPtr& link) {
    // Each step runs only if the one before gave an object, so a broken provider yields recorded
    // failures and a null service instead of a crash. EXPECT is used because ASSERT cannot leave a
    // function that returns a value; callers assert on null themselves.
    CComPtr<IUnknown> provider;
    EXPECT_EQ(link.GetExtensionServiceProvider(&provider), S_OK);
    CComPtr<IExtensionServiceProvider> services;
    if (provider)
      provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services));
    CComPtr<ICustomizationPermissionService> service;
    if (services) {
      EXPECT_EQ(services->get_CustomizationPermission(&service), S_OK);
    }
    EXPECT_NE(service, nullptr);
    return service;
  }

  // A stored defect owned by `owner`; held by the project's object cache unless `cached` is false.
  KeyedEntity* Defect(LONG id, const char16_t* owner, bool cached = true) {
    const CObjectTypeInfo* bug = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    // The type is bound while the object is being made. entities_ holds the reference, so the raw
    // pointer returned below stays valid until TearDown, even when the vector grows.
    entities_.push_back(kxtest::MakeFake<KeyedEntity>([bug](KeyedEntity& entity) { entity.Bind(bug); }));
    kxtest::SimpleKeyEntityData& data = entities_.back()->Data();
    EXPECT_EQ(data.Initialize(ServerLink(), false, false, false, _variant_t(static_cast<int>(id))), S_OK);
    // Both fields are declared at level 0 before the owner is stored. BG_SUMMARY gets no value,
    // since only the right to change it is tested.
    EXPECT_EQ(data.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet({CBstr(u"BG_RESPONSIBLE"), CBstr(u"BG_SUMMARY")})),
                                    0),
              S_OK);
    data.Fields().StoreServerValue(u"BG_RESPONSIBLE", owner);
    if (cached) {
      // The cache entry is the data object, not the KeyedEntity around it. The field check depends
      // on this identity: an entity passes only when its own data object is the one cached under
      // its key.
      EXPECT_TRUE(project_->GetObjectCache(u"BUG").Add(data.GetObjectKey(), MakeComRefPtr<ICachedEntity>(&data)));
    }
    return entities_.back().p;
  }

  static CComPtr<permtest::NamedObject> OwnedBy(const char16_t* owner) {
    CComPtr<permtest::NamedObject> entity = kxtest::MakeFake<permtest::NamedObject>();
    entity->fields[u"BG_RESPONSIBLE"] = owner;
    return entity;
  }

  ProjectDataRef project_;
  std::vector<CComPtr<KeyedEntity>> entities_;
};

TEST_F(PermissionServiceTest, AddAndRemoveAreDecidedByTheLinksUserAndTheEntitysOwner) {
  CRemApiLinkXPtr fullRights = fieldtest::SecondLink(link_, 0, u"4");
  CComPtr<ICustomizationPermissionService> ownerOnly = ServiceOf(ServerLink());
  CComPtr<ICustomizationPermissionService> full = ServiceOf(fullRights);
  ASSERT_NE(ownerOnly, nullptr);
  ASSERT_NE(full, nullptr);
  CComPtr<permtest::NamedObject> alices = OwnedBy(u"alice");
  CComPtr<permtest::NamedObject> bobs = OwnedBy(u"bob");
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  // ownerOnly removes alice's entity but not bob's, and a null entity counts as not owned. The
  // full link removes bob's as well, so the delete right makes the owner irrelevant. The lambdas
  // capture by reference and run within this test, while the services live.
  const Case cases[] = {
      {"add with the add right", [&] { return full->VerifyAddItem(kxtest::Bstr(u"BUG")); }, S_OK},
      {"add without it", [&] { return ownerOnly->VerifyAddItem(kxtest::Bstr(u"BUG")); }, kNoAdd},
      {"add to a table without rule", [&] { return ownerOnly->VerifyAddItem(kxtest::Bstr(u"TEST")); }, S_FALSE},
      {"remove the own entity", [&] { return ownerOnly->VerifyRemoveItem(kxtest::Bstr(u"BUG"), alices); }, S_OK},
      {"remove another's", [&] { return ownerOnly->VerifyRemoveItem(kxtest::Bstr(u"BUG"), bobs); }, kNoRemove},
      {"remove without entity", [&] { return ownerOnly->VerifyRemoveItem(kxtest::Bstr(u"BUG"), nullptr); }, kNoRemove},
      {"remove with the delete right", [&] { return full->VerifyRemoveItem(kxtest::Bstr(u"BUG"), bobs); }, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.expected);
    // S_FALSE, the answer for a table without a rule, is a success code, so no error text is
    // expected for it.
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), kNoPermissionText);
    }
  }
}

TEST_F(PermissionServiceTest, FieldOwnerIsTheOwnerOfTheEntityObject) {
  CComPtr<ICustomizationPermissionService> service = ServiceOf(ServerLink());
  ASSERT_NE(service, nullptr);
  BSTR owner = nullptr;
  ASSERT_EQ(service->FieldOwner(kxtest::Bstr(u"BUG"), OwnedBy(u"bob"), &owner), S_OK);
  EXPECT_EQ(kxtest::TakeText(owner), u"bob");
  // DESSTEPS has no owner field of its own, and without an entity there is no parent to ask.
  ASSERT_EQ(service->FieldOwner(kxtest::Bstr(u"DESSTEPS"), nullptr, &owner), S_OK);
  // No owner is answered as S_OK with empty text, not as an error; a missing place for the result
  // is refused.
  EXPECT_EQ(kxtest::TakeText(owner), u"");
  EXPECT_EQ(service->FieldOwner(kxtest::Bstr(u"BUG"), nullptr, nullptr), E_POINTER);
}

TEST_F(PermissionServiceTest, AFieldChangeIsCheckedOnTheEntitysOwnDataObject) {
  CComPtr<ICustomizationPermissionService> service = ServiceOf(ServerLink());
  ASSERT_NE(service, nullptr);
  KeyedEntity* alices = Defect(31, u"alice");
  KeyedEntity* bobs = Defect(32, u"bob");
  // Owned by alice like the entity that passes, so its refusal can come only from not being in the
  // cache.
  KeyedEntity* uncached = Defect(33, u"alice", false);
  // Another object claiming the key of alice's cached defect: not the entity whose data is cached.
  KeyedEntity* impostor = Defect(31, u"alice", false);
  CComPtr<permtest::NamedObject> plain = OwnedBy(u"alice");
  struct Case {
    const char* name;
    IDispatch* entity;
    const char16_t* field;
    HRESULT expected;
    const char16_t* text;
  };
  // The owner may change BG_SUMMARY, but owning the defect does not help with its key field:
  // BG_BUG_ID gives 1303 even for alice.
  const Case cases[] = {
      {"the owner changes an owner-only field", alices, u"BG_SUMMARY", S_OK, nullptr},
      {"another's entity", bobs, u"BG_SUMMARY", kNoPermission, kNoPermissionText.c_str()},
      {"a key field", alices, u"BG_BUG_ID", kKeyField, u"Key field cannot be modified."},
      {"an entity not in the project's cache", uncached, u"BG_SUMMARY", E_INVALIDARG,
       u"The object is not an entity of the connected project."},
      {"an object with another's key", impostor, u"BG_SUMMARY", E_INVALIDARG,
       u"The object is not an entity of the connected project."},
      {"an object that is no entity", plain, u"BG_SUMMARY", E_INVALIDARG,
       u"The object is not an entity of the connected project."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service->CanModifyField(c.entity, kxtest::Bstr(c.field), kxtest::Bstr(u"old"), kxtest::Bstr(u"new")),
              c.expected);
    if (c.text) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    }
  }
  // A null entity is told apart from a foreign one: E_POINTER instead of E_INVALIDARG.
  EXPECT_EQ(service->CanModifyField(nullptr, kxtest::Bstr(u"BG_SUMMARY"), nullptr, nullptr), E_POINTER);
}

// Extensions written in a script reach the service by name; a refusal comes back as the
// exception of the call, with the check's text.
TEST_F(PermissionServiceTest, TheServiceAnswersLateBoundCalls) {
  CComPtr<ICustomizationPermissionService> service = ServiceOf(ServerLink());
  ASSERT_NE(service, nullptr);
  // The lower-case name shows that the lookup ignores case. TEST has no rule, so the answer is
  // S_FALSE, a success that must not become an exception.
  EXPECT_NO_THROW(KxDispatchCall(service, u"verifyadditem", DISPATCH_METHOD, {_variant_t(u"TEST")}));
  // Starts as a success, so a call that does not throw is caught by the comparison with kNoAdd.
  HRESULT refused = S_OK;
  std::u16string text;
  try {
    KxDispatchCall(service, u"VerifyAddItem", DISPATCH_METHOD, {_variant_t(u"BUG")});
  } catch (const _com_error& error) {
    refused = error.Error();
    const _bstr_t description = error.Description();
    const WCHAR* described = description;
    // An absent description converts to a null pointer, which must not be assigned to a string.
    text = described ? described : u"";
  }
  EXPECT_EQ(refused, kNoAdd);
  EXPECT_EQ(text, kNoPermissionText);
  CComPtr<permtest::NamedObject> bobs = OwnedBy(u"bob");
  const _variant_t owner = KxDispatchCall(service, u"FieldOwner", DISPATCH_METHOD,
                                          {_variant_t(u"BUG"), _variant_t(static_cast<IDispatch*>(bobs.p))});
  ASSERT_EQ(owner.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(owner.bstrVal), u"bob");
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(service->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationPermissionService>()), S_OK);
}

TEST_F(PermissionServiceTest, WithoutAConnectedProjectEveryCheckAnswers1021) {
  CComPtr<ICustomizationPermissionService> service;
  // Making a service for an empty link succeeds; it is each later call that reports the missing
  // project.
  ASSERT_EQ(Global::CreateCustomizationPermissionService(CRemApiLinkXPtr(), &service), S_OK);
  // This cached defect of alice's would pass the remove and field checks on a connected link, so
  // their refusals come from the missing project alone.
  CComPtr<IDispatch> entity = Defect(41, u"alice");
  BSTR owner = nullptr;
  EXPECT_EQ(service->VerifyAddItem(kxtest::Bstr(u"BUG")), kNotConnected);
  EXPECT_EQ(service->VerifyRemoveItem(kxtest::Bstr(u"BUG"), entity), kNotConnected);
  EXPECT_EQ(service->FieldOwner(kxtest::Bstr(u"BUG"), entity, &owner), kNotConnected);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(service->CanModifyField(entity, kxtest::Bstr(u"BG_SUMMARY"), nullptr, nullptr), kNotConnected);
}

}  // namespace
}  // namespace fieldvalues
