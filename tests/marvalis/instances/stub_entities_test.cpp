// The entity classes of the extension-defined kinds over the logged-in link: Item of each stub
// factory and of each extended factory hands out an entity of its class bound to a data object of
// the kind's extensible data class; the simple-key stub's interface set; the key-field stubs'
// binding and its pointer check; the child and tree stubs' asset services.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "connection/factory_getters.h"
#include "connection/factory_slot_table.h"
#include "connection/object_type_lookup.h"
#include "framework/entity_data_creators.h"
#include "instances/stub_rows.h"
#include "kx/codepage.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/log_capture.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"

namespace {

// Being a function template, the check can be stored in the tables as a plain function pointer for
// each class. A null object gives false, since dynamic_cast passes null through.
template <class T>
bool IsOf(IUnknown* object) {
  return dynamic_cast<T*>(object) != nullptr;
}
template <class T>
bool DataIsOf(CKxBaseField* data) {
  return dynamic_cast<T*>(data) != nullptr;
}

// The ids differ only in their last byte, which is the kind: kind 3 ends in 0x71, 0x03. Kinds must
// therefore be unique for the registered types to have distinct class ids.
constexpr CLSID KindClsid(unsigned char kind) {
  return {0x6a1d03c2, 0x7e54, 0x4b19, {0x9c, 0x20, 0, 0, 0, 0, 0x71, kind}};
}

// One extension entity type per stub kind, with the class of its entities and of their data.
struct StubKind {
  LONG code;
  const char16_t* table;
  const char16_t* idColumn;
  // The kind is handed to the type registry and also forms the last byte of the class id. The
  // version control test skips kind 1 by this value.
  LONG kind;
  // The class name only labels failures; the checks themselves go through the two function
  // pointers.
  const char* entityClass;
  bool (*isEntity)(IUnknown*);
  bool (*isData)(CKxBaseField*);
};
// Codes 5301 to 5305 run parallel to kinds 1 to 5. The asset service test names 5304 and 5305
// directly, so a change to the codes of the child and tree rows must be made there too.
const StubKind kStubKinds[] = {
    {5301, u"EXT_GENERIC_ITEMS", u"EG_ID", 1, "CExtensibleEntityStub", &IsOf<CExtensibleEntityStub>,
     &DataIsOf<ExtensibleFieldStubData>},
    {5302, u"EXT_SIMPLE_ITEMS", u"ES_ID", 2, "KxSimpleKeyFieldStub", &IsOf<KxSimpleKeyFieldStub>,
     &DataIsOf<ExtensibleSimpleKeyFieldStubData>},
    {5303, u"EXT_DEPENDENT_ITEMS", u"ED_ID", 3, "KxDependentFieldStub", &IsOf<KxDependentFieldStub>,
     &DataIsOf<ExtensibleDependentFieldStubData>},
    {5304, u"EXT_CHILD_ITEMS", u"EC_ID", 4, "KxChildFieldStub", &IsOf<KxChildFieldStub>,
     &DataIsOf<ExtensibleChildFieldStubData>},
    {5305, u"EXT_TREE_ITEMS", u"ET_ID", 5, "KxTreeFieldStub", &IsOf<KxTreeFieldStub>,
     &DataIsOf<ExtensibleTreeFieldStubData>},
};

// The extended factories of a table of their own and the class of their entities.
struct ExtendedRow {
  // These factories are fetched by their factory class, not by a type code, so a row needs neither
  // table nor column and nothing from it goes into the type registry.
  KxFactoryClass factoryClass;
  const char* entityClass;
  bool (*isEntity)(IUnknown*);
  bool (*isData)(CKxBaseField*);
};
const ExtendedRow kExtendedRows[] = {
    {KxFactoryClass::kApplicationEntity, "CApplicationEntity", &IsOf<CApplicationEntity>,
     &DataIsOf<ExtensibleApplicationEntityData>},
    {KxFactoryClass::kChangeEntity, "CChangeEntity", &IsOf<CChangeEntity>, &DataIsOf<ExtensibleChangeEntityData>},
    {KxFactoryClass::kApplicationConfiguration, "CApplicationConfiguration", &IsOf<CApplicationConfiguration>,
     &DataIsOf<ExtensibleApplicationConfigurationData>},
    {KxFactoryClass::kBlueprint, "CBlueprintEntity", &IsOf<CBlueprintEntity>,
     &DataIsOf<ExtensibleBlueprintEntityData>},
};

void RegisterStubKinds() {
  // SetUp runs before each test, but the types are to be entered only once per process. The flag
  // keeps later tests from registering the same codes again.
  static std::once_flag once;
  std::call_once(once, [] {
    CObjectTypeManager& registry = Global::GetObjectTypeManager();
    for (const StubKind& t : kStubKinds) {
      registry.Register(t.code, t.table, u"", 30, 3, KindClsid(static_cast<unsigned char>(t.kind)), t.idColumn, u"",
                        u"", false, t.kind);
    }
  });
}

// COM requires that asking one object for IUnknown gives the same pointer each time. Entities can
// therefore be compared by this pointer, which other interface pointers do not guarantee. Null or
// a failed query gives null.
CComPtr<IUnknown> Identity(IUnknown* made) {
  CComPtr<IUnknown> identity;
  if (!made || FAILED(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)))) return nullptr;
  return identity;
}

// The module's built factory classes and the stub data classes' creators, over the registry's
// types and a project whose Fields section holds the stub kinds' id columns.
class StubEntitiesTest : public fieldtest::FieldObjectsTest {
 protected:
  // The project defines one id column for each stub kind, taken from the same table that registers
  // the types, so a new row in that table brings its column along.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields;
    for (const StubKind& t : kStubKinds) {
      fields.push_back(fieldtest::IdColumn(t.table, t.idColumn));
    }
    return fields;
  }
  void SetUp() override {
    // The type manager is created before the kinds are registered in it. The lookup, the creators
    // and the factory entries are likewise in place before the base fixture sets up.
    Global::CreateObjectTypeManager();
    RegisterStubKinds();
    Global::RegisterStubEntityDataCreators();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    fieldtest::FieldObjectsTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here. Otherwise the customization would be loaded over a link that may not be ready.
    if (HasFatalFailure()) return;
    // Items are made over the project's customization.
    kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams_, customization_);
  }
  void TearDown() override {
    // The factory cache and the customization are released while the link is still there, before
    // the base fixture takes it down. The creators go last, after the objects made through them.
    ServerLink().ReleaseFactoryCache();
    customization_.Release();
    fieldtest::FieldObjectsTest::TearDown();
    Global::RemoveStubEntityDataCreators();
  }

  CComPtr<IDispatch> customization_;

  // A failure is recorded here but does not stop the test, and the result is then null. Callers
  // must assert on it before using the factory.
  CComPtr<IBaseFactory> StubFactory(LONG code) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(code, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IBaseFactory> factory;
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    }
    return factory;
  }
  // Item(id) of the factory: the entity's identity, checked to answer IBaseField.
  CComPtr<IUnknown> ItemOf(IBaseFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (!item) return nullptr;
    CComPtr<IBaseField> field;
    EXPECT_EQ(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field)), S_OK);
    return Identity(item);
  }
};

// The entity's data object, through the data holder of its level.
CKxBaseField* AnyData(IUnknown* entity) {
  // Data() is reached through the concrete class, so each entity class under test needs its own
  // cast here. A class missing from the chain gives null, and the test then fails at its check for
  // data.
  if (auto* e = dynamic_cast<CExtensibleEntityStub*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<CApplicationEntity*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<CChangeEntity*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<CApplicationConfiguration*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<CBlueprintEntity*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<KxSimpleKeyFieldStub*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<KxDependentFieldStub*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<KxChildFieldStub*>(entity)) return e->Data();
  if (auto* e = dynamic_cast<KxTreeFieldStub*>(entity)) return e->Data();
  return nullptr;
}

TEST_F(StubEntitiesTest, ItemOfEachStubFactoryIsAnEntityOfItsKindsClassOverItsDataClass) {
  for (const StubKind& t : kStubKinds) {
    SCOPED_TRACE(t.entityClass);
    CComPtr<IBaseFactory> factory = StubFactory(t.code);
    ASSERT_NE(factory, nullptr);
    // The entity is still held when the same id is asked for again below, so the second Item has a
    // live entity to give back.
    CComPtr<IUnknown> entity = ItemOf(factory, 5);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(t.isEntity(entity));
    CKxBaseField* data = AnyData(entity);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(t.isData(data));
    EXPECT_EQ(data->Type().entityType_, t.code) << "the data object is of the factory's field type";
    // The same id gives the same entity.
    EXPECT_EQ(ItemOf(factory, 5), entity);
  }
}

TEST_F(StubEntitiesTest, ItemOfEachExtendedFactoryIsAnEntityOfItsNamedClass) {
  for (const ExtendedRow& row : kExtendedRows) {
    SCOPED_TRACE(row.entityClass);
    CComPtr<IDispatch> made;
    // The assertion also protects the next steps, which call through the returned pointer without
    // testing it for null.
    ASSERT_EQ(LinkFactories::GetFactory(row.factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> entity = ItemOf(factory, 7);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(row.isEntity(entity));
    CKxBaseField* data = AnyData(entity);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(row.isData(data));
  }
}

// ---- the simple-key stub's interfaces ----

TEST(KeyFieldStubTest, TheSimpleKeyStubAnswersTheBaseFieldSetButNotItsOwnInterfaceNorLockingSupport2) {
  CComPtr<IUnknown> stub = kxtest::MakeClassObject<KxSimpleKeyFieldStub>();
  ASSERT_NE(stub, nullptr);
  const struct {
    kxtest::NamedIid iid;
    HRESULT expected;
  } cases[] = {
      {KX_NAMED_IID(IBaseField), S_OK},          {KX_NAMED_IID(IBaseFieldEx), S_OK},
      {KX_NAMED_IID(IBaseFieldExMail), S_OK},    {KX_NAMED_IID(IBaseField2), S_OK},
      {KX_NAMED_IID(IBaseField3), S_OK},         {KX_NAMED_IID(IBaseField4), S_OK},
      {KX_NAMED_IID(_IBaseField), S_OK},         {KX_NAMED_IID(_IBaseFieldInternal), S_OK},
      {KX_NAMED_IID(_IBaseFieldInternal2), S_OK}, {KX_NAMED_IID(IDispatch), S_OK},
      {KX_NAMED_IID(ISupportErrorInfo), S_OK},   {KX_NAMED_IID(IObjectLockingSupport), S_OK},
      {KX_NAMED_IID(IVersionedEntity), S_OK},    {KX_NAMED_IID(ISubtypedEntity), S_OK},
      {KX_NAMED_IID(IMailableEntity), S_OK},
      {KX_NAMED_IID(ISimpleKeyFieldStub), E_NOINTERFACE},
      {KX_NAMED_IID(IObjectLockingSupport2), E_NOINTERFACE},
      {KX_NAMED_IID(ISupportAssetRelationsService), E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iid.name);
    EXPECT_EQ(kxtest::AskInterface(stub, c.iid.iid), c.expected);
  }
}

// ---- binding ----

VARIANT ByRef(void* pointer) {
  VARIANT v;
  // The variant carries only an address and owns nothing. What it points to must outlive the
  // BindData call, and nothing has to be cleared afterwards.
  v.vt = VT_BYREF | VT_VOID;
  v.byref = pointer;
  return v;
}

TEST(KeyFieldStubTest, BindDataWithANullByReferencePointerAnswersEPointerAndBindsNothing) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<KxDependentFieldStub>();
  ASSERT_NE(made, nullptr);
  auto* stub = dynamic_cast<KxDependentFieldStub*>(made.p);
  ASSERT_NE(stub, nullptr);
  CComPtr<_IBaseFieldInternal> internal;
  ASSERT_EQ(made->QueryInterface(KxIidOf<_IBaseFieldInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  CRemApiLinkXPtr link;
  RefPtr<CKxBaseField> data;
  // The data object is made without a type and the link is empty. That is enough here, because the
  // binding checks its pointers and stores the data object without needing a project.
  ASSERT_EQ(ExtensibleDependentFieldStubData::CreateEmpty(nullptr, data), S_OK);
  VARIANT goodLink = ByRef(&link);
  VARIANT goodData = ByRef(&data);
  // The variant itself is valid and of the right type; only the address inside it is null. It is
  // tried in each position beside a good partner, so both arguments are shown to be checked.
  VARIANT nullRef = ByRef(nullptr);
  EXPECT_EQ(internal->BindData(&nullRef, &goodData), E_POINTER);
  EXPECT_EQ(internal->BindData(&goodLink, &nullRef), E_POINTER);
  // Checked after both refusals, which shows that even the call with a good data argument bound
  // nothing.
  EXPECT_EQ(stub->Data(), nullptr) << "nothing bound";
  EXPECT_EQ(stub->ExtensionCount(), 0u);
  // Both given: bound to the data object, S_OK though no extension was loaded (no project).
  EXPECT_EQ(internal->BindData(&goodLink, &goodData), S_OK);
  EXPECT_EQ(stub->Data(), data.Get());
  EXPECT_EQ(stub->ExtensionCount(), 0u);
}

// ---- version control ----

TEST_F(StubEntitiesTest, WithoutVersionControlServiceTheVersionMembersFailUnloggedWhileIsViewOnlyAnswers) {
  for (const StubKind& t : kStubKinds) {
    if (t.kind == 1) continue;  // the generic extensible entity is not versioned
    SCOPED_TRACE(t.entityClass);
    CComPtr<IBaseFactory> factory = StubFactory(t.code);
    ASSERT_NE(factory, nullptr);
    CComPtr<IUnknown> entity = ItemOf(factory, 11);
    ASSERT_NE(entity, nullptr);
    CComPtr<IVersionedEntity> versioned;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
    // Capturing starts after the entity has been made, so records written while the factory built
    // it do not count.
    kxtest::LogCapture log;
    LONG number = -5;
    EXPECT_EQ(versioned->get_VersionNumber(&number), E_NOTIMPL);
    CComPtr<IDispatch> object;
    EXPECT_EQ(versioned->get_VC(&object), E_NOTIMPL);
    EXPECT_EQ(versioned->get_VersionData(&object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr);
    // The log is read before get_IsViewOnly is called, so at this point it covers the three
    // failing members alone.
    for (const std::u16string& method : log.Methods()) {
      EXPECT_EQ(method.find(u"Version"), std::u16string::npos) << KxToUtf8(method);
      EXPECT_EQ(method.find(u"get_VC"), std::u16string::npos) << KxToUtf8(method);
    }
    // The variable starts as VARIANT_TRUE, so the VARIANT_FALSE checked below must have been
    // written by the call.
    VARIANT_BOOL viewOnly = VARIANT_TRUE;
    EXPECT_TRUE(SUCCEEDED(versioned->get_IsViewOnly(&viewOnly)));
    EXPECT_EQ(viewOnly, VARIANT_FALSE) << "the project is not under version control";
    EXPECT_EQ(versioned->get_IsViewOnly(nullptr), E_POINTER);
    bool logged = false;
    for (const std::u16string& method : log.Methods()) logged = logged || method.find(u"get_IsViewOnly") != std::u16string::npos;
    EXPECT_TRUE(logged) << "IsViewOnly opens its log record";
  }
}

// ---- the asset services ----

TEST_F(StubEntitiesTest, TheChildAndTreeStubsAnswerTheAssetServicesWhichFailClearlyWithoutAWorker) {
  // These are the codes of the child and tree rows of the stub table, the two kinds that offer the
  // asset services.
  for (LONG code : {5304L, 5305L}) {
    SCOPED_TRACE(code);
    CComPtr<IBaseFactory> factory = StubFactory(code);
    ASSERT_NE(factory, nullptr);
    CComPtr<IUnknown> entity = ItemOf(factory, 9);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(kxtest::AskInterface(entity, KxIidOf<ISupportAssetsService>()), S_OK);
    EXPECT_EQ(kxtest::AskInterface(entity, KxIidOf<ISupportAssetRepositoryItemsService>()), S_OK);
    CComPtr<ISupportAssetRelationsService> relations;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<ISupportAssetRelationsService>(), reinterpret_cast<void**>(&relations)),
              S_OK);
    CComPtr<IList> list;
    // The interface is answered although the service behind it is not there, so the failure comes
    // with the first call. Its error text is taken straight afterwards, before another call can
    // replace it.
    EXPECT_EQ(relations->GetUsing(&list), E_NOTIMPL);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Asset services are not available.");
    EXPECT_EQ(list, nullptr);
  }
}

}  // namespace
