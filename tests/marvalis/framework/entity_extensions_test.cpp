// The extension objects of entities and entity data objects made outside a factory: the entity
// classes as their factory binds them (KxCreateEntity), the extensible data object as a COM object
// of its own, the interface fall-through in load order and the aggregator's registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composed_entities.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "extension_components.h"
#include "framework/factory_com_levels.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace {

using extcomp::Purpose;

// Used both for the type that Bug() describes and for the offers the providers make for it, so the
// two match.
const LONG kBugCode = 1;

// The tag of the extension that answers IExtensionSystemFields for the object; empty for none.
std::string AnsweringTag(IUnknown* object) {
  // Tells which extension answers for the object. The components put their tag letter at the start
  // of the class id text, so its first character is enough: A:... gives "A".
  CComPtr<IExtensionSystemFields> fields;
  if (object->QueryInterface(KxIidOf<IExtensionSystemFields>(), reinterpret_cast<void**>(&fields)) != S_OK) return "";
  BSTR text = nullptr;
  EXPECT_EQ(fields->GetSystemFieldsClassId(&text), S_OK);
  // A null BSTR is an empty string in COM, so it is checked before its first character is read.
  std::string tag = text && text[0] ? std::string(1, static_cast<char>(text[0])) : "";
  // The string was allocated for the caller, who has to free it; SysFreeString accepts null.
  SysFreeString(text);
  return tag;
}

// Reads the reference count without changing it: Release returns what is left after taking back
// the AddRef, which is the count from before the call. It is only meaningful while nobody else
// touches the object.
ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Joins the tags of the calls of one kind in the order they were made. If A and then B logged
// "entity init", the result is "AB", so one comparison checks both who was called and in which
// order.
std::string Tags(const std::vector<extcomp::Call>& calls, const std::string& what) {
  std::string tags;
  for (const extcomp::Call& call : calls) {
    if (call.what == what) tags += call.tag;
  }
  return tags;
}

// Fixture with a logged-in link and two providers, A and B, that offer nothing at first. A test
// adds offers by purpose and type code and then creates an entity. What was created shows in
// g_log, and who answers shows in AnsweringTag.
class EntityExtensionsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    // The component log is global, so it is reset before and after each test; counts such as
    // alive['B'] then belong to one test alone.
    extcomp::ResetComponents();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    // Added in reverse: the registry asks its providers in name order.
    AddProvider(u"B", providerB_);
    AddProvider(u"A", providerA_);
    Registry().SetLoaded(true);
  }
  void TearDown() override {
    Registry().Clear();
    extcomp::ResetComponents();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // The registry belongs to the link's context, so it is fetched anew on each use and not stored.
  CProjectExtensions& Registry() { return ServerLink().Context()->EnsureExtensions(); }
  // Stores the new provider in the given member as well, so that a test can still add offers after
  // the registry has taken it.
  void AddProvider(const char16_t* name, CComPtr<extcomp::DataProvider>& provider) {
    provider = kxtest::MakeFake<extcomp::DataProvider>();
    provider->name = name;
    Registry().AddProvider(name, nullptr, static_cast<IExtensionDataProvider*>(provider.p));
  }

  // A new entity of class TItem over a data object of class TData of the type, as a factory binds
  // it; null on failure.
  template <class TItem, class TData>
  CComPtr<IUnknown> Make(const CObjectTypeInfo* type) {
    RefPtr<CKxBaseField> entity;
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((KxCreateEntity<TItem, TData>(type, ServerLink(), entity)), S_OK);
    if (entity.IsNull()) return nullptr;
    // The CComPtr takes its own reference before the local RefPtr lets go, so the entity lives on
    // in the caller's hands.
    return CComPtr<IUnknown>(entity->GetControllingUnknown());
  }

  const CObjectTypeInfo* Type120() { return &kxtest::ExtensibleTestData::DefaultType(); }
  const CObjectTypeInfo* Bug() {
    // Static, so that each call returns the same address: tests compare types by pointer, and data
    // objects may refer to the type after the call.
    static const CObjectTypeInfo bug(kBugCode, u"BUG", u"", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 0, u"", false);
    return &bug;
  }

  kxtest::SeamGuards seams_;
  // Registers one class for each of the letters; ClassOf('A') is the id of the class whose objects
  // carry the tag A.
  extcomp::RegisteredComponents components_{"ABCDE"};
  CComPtr<extcomp::DataProvider> providerA_;
  CComPtr<extcomp::DataProvider> providerB_;
};

TEST_F(EntityExtensionsTest, TheEntityAndItsDataObjectGetTheClassesOfTheirGettersInProviderOrder) {
  providerA_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('A'));
  providerB_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('B'));
  providerA_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('C'));
  providerB_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('D'));
  // A class offered for factories under the same type code. It must not be loaded here, which the
  // alive count of E confirms below.
  providerA_->Offer(Purpose::kFactory, 120, extcomp::ClassOf('E'));

  CComPtr<IUnknown> entity = Make<kxtest::CTestExtensibleEntity, kxtest::ExtensibleTestDataObject>(Type120());
  ASSERT_TRUE(entity);
  EXPECT_EQ(Tags(extcomp::g_log.calls, "entity init"), "AB") << "both created aggregated, A's first";
  for (const extcomp::Call& call : extcomp::g_log.calls) {
    EXPECT_TRUE(call.hadServices);
    EXPECT_TRUE(call.hadEntityData) << "started with the data object's services part";
  }
  // A and B both implement the interface. A wins because it was loaded first, not because B lacks
  // it.
  EXPECT_EQ(AnsweringTag(entity), "A") << "an interface both implement is answered by the first loaded";

  // The data object gets its classes when it is initialised.
  auto* made = dynamic_cast<kxtest::CTestExtensibleEntity*>(entity.p);
  ASSERT_NE(made, nullptr);
  CKxBaseField* data = made->Data();
  _variant_t id(3L);
  // The HRESULT is dropped because the test looks only at the extensions loaded during the call,
  // whatever comes of the item itself.
  static_cast<void>(data->Initialize(ServerLink(), false, false, false, id));
  EXPECT_EQ(Tags(extcomp::g_log.calls, "notify"), "CD");
  EXPECT_EQ(extcomp::g_log.alive['E'], 0) << "no factory class for an entity";
  CComPtr<IKxBaseFieldServices> services;
  ASSERT_EQ(data->GetEntityServices(&services), S_OK);
  // C, not A: the data object has a set of extensions of its own, separate from the entity's,
  // although both use type code 120.
  EXPECT_EQ(AnsweringTag(services), "C");
}

TEST_F(EntityExtensionsTest, AnUnregisteredClassIsSkippedAndTheLoadLeavesTheCountAsItWas) {
  providerA_->Offer(Purpose::kEntity, 120, extcomp::UnregisteredClass());
  providerB_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('B'));
  providerA_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('C'),
                    S_FALSE);  // no offer: not S_OK
  CComObject<kxtest::CTestExtensibleEntity>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleEntity>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> entity(made->GetUnknown());
  RefPtr<CKxBaseField> data;
  ASSERT_EQ(kxtest::ExtensibleTestDataObject::CreateEmpty(Type120(), data), S_OK);
  // Taken before binding, because binding is what creates the aggregated extensions. A reference
  // left over from that would keep the entity alive after its last holder let go.
  const ULONG before = CountOf(entity);
  ASSERT_EQ(made->BindEntityData(ServerLink(), data), S_OK);
  EXPECT_EQ(CountOf(entity), before) << "the entity's count is the same after the load";
  // The class that is not registered leaves no gap and does not stop the load: of the two offers
  // only B's object is counted.
  EXPECT_EQ(made->ExtensionCount(), 1u);
  EXPECT_EQ(extcomp::g_log.alive['B'], 1);
  EXPECT_EQ(AnsweringTag(entity), "B");
  static_cast<void>(data->Initialize(ServerLink(), false, false, false, _variant_t(3L)));
  EXPECT_EQ(extcomp::g_log.alive['C'], 0) << "a class named with S_FALSE is not loaded";
}

TEST_F(EntityExtensionsTest, LateBoundMembersOfAnEntityExtensionFollowTheEntitysOwn) {
  providerA_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('A'));
  CComPtr<IUnknown> entity = Make<kxtest::CTestExtensibleEntity, kxtest::ExtensibleTestDataObject>(Type120());
  ASSERT_TRUE(entity);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(entity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"FieldProperty")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  // IDispatch passes arguments in reverse, so args[0] is the last one. The extension sees
  // BG_STATUS first and SF_ROOT second, which gives the expected text A:BG_STATUS.SF_ROOT.
  _variant_t args[2] = {_variant_t(u"SF_ROOT"), _variant_t(u"BG_STATUS")};
  DISPPARAMS params{args, nullptr, 2, 0};
  _variant_t result;
  ASSERT_EQ(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"A:BG_STATUS.SF_ROOT");
  // A name the extension shares with the entity is the entity's.
  LPOLESTR own[] = {const_cast<LPOLESTR>(u"TypeName")};
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, own, 1, 0, &id), S_OK);
  // The entity's own interfaces keep their registration index in the high word, so a small number
  // there shows that the extension was not the one to resolve the name.
  EXPECT_LT(id >> 16, 0x4000) << "the entity's own member stays its own";
  // A member whose DISPID needs more than the low word cannot be routed back to the extension.
  LPOLESTR wide[] = {const_cast<LPOLESTR>(u"WideMember")};
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, wide, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(EntityExtensionsTest, AnEntityOfAKindWithExtensionsGetsThoseOfItsConstantCode) {
  // The entity's type is BUG with code 1, yet this class asks for extensions under its own
  // constant 10. B's offer for code 1 is there to show that the data type's code is not used.
  providerA_->Offer(Purpose::kEntity, 10, extcomp::ClassOf('A'));
  providerB_->Offer(Purpose::kEntity, kBugCode, extcomp::ClassOf('B'));
  CComPtr<IUnknown> entity = Make<kxtest::CTestEntityWithExtensions<true>, kxtest::SimpleKeyEntityData>(Bug());
  ASSERT_TRUE(entity);
  EXPECT_EQ(AnsweringTag(entity), "A");
  EXPECT_EQ(extcomp::g_log.alive['B'], 0);
  EXPECT_TRUE(extcomp::g_log.calls.empty()) << "a plain data object has no services part: nothing started";

  // Started again by hand: E_FAIL, and still nothing started.
  auto* made = dynamic_cast<kxtest::CTestEntityWithExtensions<true>*>(entity.p);
  ASSERT_NE(made, nullptr);
  RefPtr<CKxBaseField> data = MakeComRefPtr<CKxBaseField>(made->Data());
  EXPECT_EQ(made->InitializeExtensions(ServerLink(), data), E_FAIL);
  EXPECT_TRUE(extcomp::g_log.calls.empty());
}

TEST_F(EntityExtensionsTest, AnEntityWithAnAttachStepOfItsOwnRunsIt) {
  providerA_->Offer(Purpose::kEntity, 19, extcomp::ClassOf('A'));
  CComPtr<IUnknown> entity = Make<kxtest::CTestSelfAttachedEntity, kxtest::SimpleKeyEntityData>(Bug());
  ASSERT_TRUE(entity);
  auto* made = dynamic_cast<kxtest::CTestSelfAttachedEntity*>(entity.p);
  ASSERT_NE(made, nullptr);
  // Exactly one run: binding calls the class's own step once and does not repeat it.
  EXPECT_EQ(made->attached, 1);
  EXPECT_NE(made->Data(), nullptr) << "bound by its own step";
  EXPECT_EQ(AnsweringTag(entity), "A");
}

TEST_F(EntityExtensionsTest, AnExtensibleEntityGetsTheExtensionsOfItsDataObjectsFieldType) {
  providerA_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('A'));
  providerB_->Offer(Purpose::kEntity, kBugCode, extcomp::ClassOf('B'));
  // The same entity class is used for both types, so the difference in extensions can only come
  // from the type of the data object. Here B's offer for BUG is taken, unlike with a class that
  // has a constant code.
  for (const CObjectTypeInfo* type : {Type120(), Bug()}) {
    SCOPED_TRACE(type == Bug() ? "BUG" : "120");
    CComPtr<IUnknown> entity = Make<kxtest::CTestExtensibleEntity, kxtest::ExtensibleTestDataObject>(type);
    ASSERT_TRUE(entity);
    EXPECT_EQ(AnsweringTag(entity), type == Bug() ? "B" : "A");
  }
}

TEST_F(EntityExtensionsTest, WithoutARegistryNothingIsCreatedAndTheBindingSucceeds) {
  providerA_->Offer(Purpose::kEntity, 120, extcomp::ClassOf('A'));
  // The offer stays in place and only the loaded state is switched off, so the missing extension
  // can be put down to that state alone.
  Registry().SetLoaded(false);
  CComPtr<IUnknown> entity = Make<kxtest::CTestExtensibleEntity, kxtest::ExtensibleTestDataObject>(Type120());
  ASSERT_TRUE(entity);
  EXPECT_EQ(extcomp::g_log.alive['A'], 0);
  CComPtr<ISystemFieldService> foreign;
  EXPECT_EQ(entity->QueryInterface(KxIidOf<ISystemFieldService>(), reinterpret_cast<void**>(&foreign)), E_NOINTERFACE);
  EXPECT_FALSE(foreign) << "a foreign id: E_NOINTERFACE and a null pointer";
}

TEST_F(EntityExtensionsTest, AnEntryAfterTheExtensionsLetsAnExtensionWin) {
  providerA_->Offer(Purpose::kEntity, 10, extcomp::ClassOf('A'));
  // Makes A answer ISubtypedEntity too, an interface the entity implements itself. Only with two
  // candidates does the position of the map entry make a difference.
  extcomp::BehaviourOf('A').subtyped = true;
  struct Case {
    bool subtypedLast;
    bool extensionWins;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.subtypedLast ? "entry after the extensions" : "entry before the extensions");
    CComPtr<IUnknown> entity = c.subtypedLast
                                   ? Make<kxtest::CTestEntityWithExtensions<true>, kxtest::SimpleKeyEntityData>(Bug())
                                   : Make<kxtest::CTestEntityWithExtensions<false>, kxtest::SimpleKeyEntityData>(Bug());
    ASSERT_TRUE(entity);
    CComPtr<ISubtypedEntity> subtyped;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<ISubtypedEntity>(), reinterpret_cast<void**>(&subtyped)), S_OK);
    // The address of the entity's own implementation. The cast has to name the exact template
    // instance that was created, as the two instances are unrelated classes.
    ISubtypedEntity* own =
        c.subtypedLast
            ? static_cast<ISubtypedEntity*>(dynamic_cast<kxtest::CTestEntityWithExtensions<true>*>(entity.p))
            : static_cast<ISubtypedEntity*>(dynamic_cast<kxtest::CTestEntityWithExtensions<false>*>(entity.p));
    // QueryInterface succeeds in both cases, so only the pointer tells who answered: an address
    // other than the entity's own means the extension did.
    EXPECT_EQ(subtyped.p != own, c.extensionWins);
  }
}

TEST_F(EntityExtensionsTest, AnExtensibleDataObjectIsACOMObjectOfItsOwnWithItsExtensions) {
  providerA_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('C'));
  providerB_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('D'));
  {
    // The inner scope holds the references to the data object. They are gone at its end, so the
    // counts after it show what the object releases when it dies.
    RefPtr<CKxBaseField> data;
    ASSERT_EQ(kxtest::ExtensibleTestDataObject::CreateEmpty(nullptr, data), S_OK);
    EXPECT_EQ(data->Type().entityType_, 120) << "without a type the class's own";
    EXPECT_EQ(data.RefCount(), 1) << "one COM reference, its holder's";
    static_cast<void>(data->Initialize(ServerLink(), true, true, true, _variant_t()));
    EXPECT_EQ(Tags(extcomp::g_log.calls, "notify"), "CD");
    // Loading the extensions leaves no extra reference on the data object, or it would outlive its
    // holder.
    EXPECT_EQ(data.RefCount(), 1);

    // Its services part answers its own id and IUnknown, every other id only through the
    // extensions.
    CComPtr<IKxBaseFieldServices> services;
    ASSERT_EQ(data->GetEntityServices(&services), S_OK);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(services->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The services part is its own identity: asking it for IUnknown returns the same pointer.
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(services.p));
    EXPECT_EQ(AnsweringTag(services), "C");
    CComPtr<IBaseField> entityFace;
    EXPECT_EQ(services->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entityFace)), E_NOINTERFACE);
    EXPECT_FALSE(entityFace);
    EXPECT_EQ(extcomp::g_log.alive['C'], 1);
    EXPECT_EQ(extcomp::g_log.alive['D'], 1);
  }
  EXPECT_EQ(extcomp::g_log.alive['C'], 0) << "released with its holder, its extensions with it";
  EXPECT_EQ(extcomp::g_log.alive['D'], 0);
}

TEST_F(EntityExtensionsTest, RegisteringASetReplacesTheDataObjectsExtensions) {
  providerA_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('C'));
  providerB_->Offer(Purpose::kEntityData, 120, extcomp::ClassOf('D'));
  RefPtr<CKxBaseField> data;
  ASSERT_EQ(kxtest::ExtensibleTestDataObject::CreateEmpty(nullptr, data), S_OK);
  static_cast<void>(data->Initialize(ServerLink(), true, true, false, _variant_t()));
  auto* object = dynamic_cast<kxtest::ExtensibleTestDataObject*>(data.Get());
  ASSERT_NE(object, nullptr);

  // A copy of the list, which holds a further reference to C and D. They therefore survive when
  // the object replaces its set, and can be registered again.
  CExtensionsAggregator::ExtensionList set = object->Extensions();
  ASSERT_EQ(set.size(), 2u);
  std::vector<ULONG> counts;
  for (const CComPtr<IUnknown>& extension : set) counts.push_back(CountOf(extension));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(object->RegisterExtensions(set), S_OK);
    // Registering the set the object already has must add one reference and drop one for each
    // extension. A leak would show as a count that grows by one per round; releasing too much
    // would make it fall.
    for (size_t i = 0; i < set.size(); ++i) EXPECT_EQ(CountOf(set[i]), counts[i]) << "round " << round;
  }
  // An extension answering S_FALSE is passed over for the next.
  int asked = 0;
  CComPtr<IUnknown> passing = extcomp::MakeSFalseExtension(&asked);
  ASSERT_TRUE(passing);
  ASSERT_EQ(object->RegisterExtensions({passing, set[1]}), S_OK);
  EXPECT_EQ(AnsweringTag(object->GetOwnerUnknown()), "D");
  // The extension placed first was really asked, once, before D answered; it was not left out of
  // the set.
  EXPECT_EQ(asked, 1);
  // Starts as a non-null value, so the null expected below proves that QueryExtensions clears the
  // pointer when no extension answers.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryExtensions(KxIidOf<IBaseField>(), &none), S_FALSE) << "none answers: S_FALSE";
  EXPECT_EQ(none, nullptr);
  // The order given is the order asked.
  ASSERT_EQ(object->RegisterExtensions({set[1], set[0]}), S_OK);
  EXPECT_EQ(AnsweringTag(object->GetOwnerUnknown()), "D");
  // Gives up the test's own references first; otherwise C and D would stay alive whatever the
  // object does.
  set.clear();
  ASSERT_EQ(object->RegisterExtensions({}), S_OK);
  EXPECT_EQ(extcomp::g_log.alive['C'], 0) << "an empty set releases every extension object";
  EXPECT_EQ(extcomp::g_log.alive['D'], 0);
  // The object itself is still there and usable, just without an extension to answer the
  // interface.
  EXPECT_EQ(AnsweringTag(object->GetOwnerUnknown()), "");
}

}  // namespace
