// The extended factories and the generic stub factories against the object-model class table: per
// row its table and type code before binding (against the factory classes' rows and the
// object-type registry), its owner, its late-bound order and name positions, its QueryInterface
// set and its error-information answers; creating and releasing every row; the application impact
// factory's maker; and over the logged-in link the getters of the extended rows, the stub of each
// extension kind with its field type, the records of one stub creation and Item of a stub whose
// data class is not registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_slot_table.h"
#include "connection/object_type_lookup.h"
#include "connection/project_data.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_service.h"
#include "instances/stub_rows.h"
#include "kx/codepage.h"
#include "kx/com/module_lock.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/log_capture.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

// Named apart: the rows' test files may be compiled together in one unit.
namespace stub_rows_test {
namespace {

using kxtest::NamedIid;
using Names = std::vector<std::string>;

// What every row answers: the stub map's standard entries and further duals.
const std::vector<NamedIid> kStubEntries = {
    KX_NAMED_IID(IBaseFactory2),          KX_NAMED_IID(IBaseFactory3),
    KX_NAMED_IID(IBaseFactory),           KX_NAMED_IID(_IBaseFactory),
    KX_NAMED_IID(IKxBaseFactoryServices), KX_NAMED_IID(ISupportCopyPaste),
    KX_NAMED_IID(ISupportCopyPaste2),     KX_NAMED_IID(ISupportCopyPaste3),
    KX_NAMED_IID(ISupportEntitySubtypes), KX_NAMED_IID(IBaseFactoryInternal2),
    KX_NAMED_IID(IDispatch),              KX_NAMED_IID(IVersionedEntitiesFactory),
    KX_NAMED_IID(ISearchableFactory),     KX_NAMED_IID(IMailableFactory),
    KX_NAMED_IID(_ISupportGetChildrenLists), KX_NAMED_IID(_ISupportGetAncestors)};

// What a row is asked besides: the entries no row answers and those only some do.
const std::vector<NamedIid> kOthers = {
    KX_NAMED_IID(IBaseFactoryEx),         KX_NAMED_IID(ISupportCopyPaste4),
    KX_NAMED_IID(ISupportErrorInfo),      KX_NAMED_IID(_IFactorySupportBatchLock),
    KX_NAMED_IID(IContainsSupportAssetRelationsService), KX_NAMED_IID(IContainsSupportAssetRelations),
    KX_NAMED_IID(IAlertableEntityFactory), KX_NAMED_IID(IMarshal)};

using rowtest::Joined;
using rowtest::Sorted;

// ---- the rows, written from the class table ----

enum class Owner { kNone, kSimpleKey, kOwned };  // none: the Ex level keeps no owner key

struct FactoryRow {
  const char* name;
  CComPtr<IUnknown> (*make)();
  Names (*lateBound)(const std::vector<NamedIid>&);
  bool (*isOwn)(IUnknown*);
  std::optional<KxFactoryClass> factoryClass;  // none: no row of the factory classes
  const char16_t* table;                       // before binding
  LONG typeCode;
  Owner owner;
  bool errorInfo;                  // answers ISupportErrorInfo (S_OK for every id)
  std::vector<NamedIid> entries;   // further map entries
};

template <class T>
bool IsOf(IUnknown* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

#define KX_FACTORY_ROW(C) #C, &kxtest::MakeClassObject<C>, &kxtest::LateBoundOrder<C>, &IsOf<C>

const FactoryRow kFactoryRows[] = {
    {KX_FACTORY_ROW(CApplicationConfigurationFactory), KxFactoryClass::kApplicationConfiguration, u"APPLICATIONS", 46,
     Owner::kNone, false, {}},
    {KX_FACTORY_ROW(CApplicationEntityFactory), KxFactoryClass::kApplicationEntity, u"TRANSACTIONS", 43, Owner::kNone,
     false, {}},
    {KX_FACTORY_ROW(CApplicationImpactFactory), std::nullopt, u"AP_IMPACT", 47, Owner::kNone, false, {}},
    {KX_FACTORY_ROW(CBlueprintFactory), KxFactoryClass::kBlueprint, u"BLUEPRINTS", 48, Owner::kNone, false, {}},
    {KX_FACTORY_ROW(CChangeEntityFactory), KxFactoryClass::kChangeEntity, u"CHANGE_ENTITY", 44, Owner::kNone, false,
     {}},
    {KX_FACTORY_ROW(GenericKxBaseFactoryEXStub), KxFactoryClass::kGenericStub, u"", 0, Owner::kNone, false, {}},
    {KX_FACTORY_ROW(KxSimpleKeyFactoryStub), KxFactoryClass::kSimpleKeyStub, u"", 0, Owner::kSimpleKey, true, {}},
    {KX_FACTORY_ROW(KxBaseDependentFactoryStub), KxFactoryClass::kDependentStub, u"", 0, Owner::kOwned, true, {}},
    {KX_FACTORY_ROW(KxBaseChildFactoryStub), KxFactoryClass::kChildStub, u"", 0, Owner::kOwned, true, {}},
    {KX_FACTORY_ROW(KxBaseTreeFactoryStub), KxFactoryClass::kTreeStub, u"", 0, Owner::kOwned, true,
     {KX_NAMED_IID(IContainsSupportAssetRelationsService)}},
};

CComPtr<IUnknown> Identity(IDispatch* made) {
  CComPtr<IUnknown> identity;
  if (!made || FAILED(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)))) return nullptr;
  return identity;
}

// The row's factory as it is made for the link: through the creator of its entry in the module's
// list of built factory classes, or (the application impact factory, which has no entry) through
// the maker the module installs into the factory service.
CComPtr<IUnknown> MakeFactory(const FactoryRow& row) {
  if (!row.factoryClass) {
    CComPtr<IDispatch> made;
    if (FAILED(Global::MakeApplicationImpactFactory(&made))) return nullptr;
    return Identity(made);
  }
  CComPtr<IUnknown> made = kxtest::MakeListedFactory(Global::BuiltFactoryClasses(), *row.factoryClass);
  if (!made) ADD_FAILURE() << row.name << " is not made from the module's list of built factory classes";
  return made;
}

TEST(StubFactoryRowsTest, BeforeBindingEachHoldsItsTableTypeCodeAndOwner) {
  Global::CreateObjectTypeManager();
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = MakeFactory(row);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(row.isOwn(made));
    auto* data = dynamic_cast<CBaseFactory*>(made.p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(kxtest::Text(data->TableName()), row.table);
    EXPECT_EQ(data->EntityType(), row.typeCode);
    EXPECT_EQ(data->TypeDescriptor(), nullptr) << "no field type until the link gives one";
    if (row.owner != Owner::kNone) {
      EXPECT_EQ(data->OwnerKey().code, -1);
      EXPECT_EQ(kxtest::Text(data->OwnerKey().id), row.owner == Owner::kOwned ? u"-1" : u"");
    }
    if (row.typeCode == 0) {
      // A generic stub's row of the factory classes has no type: it is bound by its field type.
      ASSERT_TRUE(row.factoryClass);
      EXPECT_EQ(Global::FactoryClassRow(*row.factoryClass), nullptr);
      EXPECT_EQ(KxToUtf8(Global::FactoryClassName(*row.factoryClass)), row.name);
      continue;
    }
    // The factory classes' row and the object-type registry say the same where they list it.
    if (row.factoryClass) {
      const KxFactorySlotRow* slot = Global::FactorySlotRow(*row.factoryClass);
      rowtest::ExpectClassRow(slot, row.typeCode, row.table);
      if (slot) { EXPECT_EQ(KxToUtf8(slot->className), row.name); }
    }
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(row.typeCode);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(kxtest::Text(type->tableName_), row.table);
  }
}

TEST(StubFactoryRowsTest, EachRegistersTheExFactoryThenTheStubsInterfacesAndResolvesNamesThere) {
  const std::vector<NamedIid> known = Joined(kStubEntries, kOthers);
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    const Names expected = {"IBaseFactoryEx",            "IBaseFactory3",      "ISupportEntitySubtypes",
                            "ISupportCopyPaste4",        "IVersionedEntitiesFactory", "ISearchableFactory",
                            "IMailableFactory"};
    EXPECT_EQ(row.lateBound(known), expected);

    CComPtr<IUnknown> made = MakeFactory(row);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Fields"), 0) << "the factory interface";
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"InitializeFactoryEx"), 1);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Subtypes"), 2);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"PasteToCurrentProject"), 3) << "registered, though not mapped";
    // Item is the factory interface's default member: DISPID 0, invoked the same as early-bound.
    rowtest::ExpectDispidZeroIsItemInvokedAsEarlyBound(made);
  }
}

TEST(StubFactoryRowsTest, EachAnswersExactlyTheInterfacesOfItsRow) {
  const std::vector<NamedIid> asked = Joined(kStubEntries, kOthers);
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = MakeFactory(row);
    ASSERT_NE(made, nullptr);
    std::vector<NamedIid> expected = Joined(kStubEntries, row.entries);
    if (row.errorInfo) expected.push_back(KX_NAMED_IID(ISupportErrorInfo));
    EXPECT_EQ(Sorted(kxtest::AnsweredOf(made, asked)), Sorted(kxtest::Names(expected)));
    // Refused: the out pointer is left null (AskInterface reports E_FAIL otherwise).
    for (const NamedIid& refused : {KX_NAMED_IID(IBaseFactoryEx), KX_NAMED_IID(ISupportCopyPaste4)})
      EXPECT_EQ(kxtest::AskInterface(made, refused.iid), E_NOINTERFACE) << refused.name;
  }
}

TEST(StubFactoryRowsTest, AGenericStubSupportsErrorInfoForAnyIdAndAnExtendedFactoryForTheExLevelsList) {
  const std::vector<NamedIid> asked = Joined(kStubEntries, kOthers);
  constexpr IID kUnknownId = {0x2b1c8e57, 0x0d6a, 0x4c1e, {0x9a, 0x5d, 0, 0, 0, 0, 0x77, 0x01}};
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = MakeFactory(row);
    ASSERT_NE(made, nullptr);
    if (row.errorInfo) {
      EXPECT_EQ(kxtest::ErrorInfoOf(made, asked), kxtest::Names(asked));
      CComPtr<ISupportErrorInfo> info;
      ASSERT_EQ(made->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
      EXPECT_EQ(info->InterfaceSupportsErrorInfo(kUnknownId), S_OK);
      continue;
    }
    // No ISupportErrorInfo by QueryInterface (it would be an extension object's); the class's
    // own list is the root and Ex levels'.
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<ISupportErrorInfo>()), E_NOINTERFACE);
    auto* info = dynamic_cast<ISupportErrorInfo*>(made.p);
    ASSERT_NE(info, nullptr);
    Names listed;
    for (const NamedIid& i : asked)
      if (info->InterfaceSupportsErrorInfo(i.iid) == S_OK) listed.push_back(i.name);
    const Names expected = {"IBaseFactoryEx", "IMailableFactory", "ISupportCopyPaste", "ISupportCopyPaste2",
                            "ISupportCopyPaste3", "IBaseFactory", "IBaseFactory2", "IBaseFactory3", "_IBaseFactory",
                            "_IFactorySupportBatchLock"};
    EXPECT_EQ(Sorted(listed), Sorted(expected));
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(kUnknownId), S_FALSE);
  }
}

TEST(StubFactoryRowsTest, CreatingAndReleasingEveryRowLeavesTheModuleLockAsItWas) {
  const LONG before = KxModuleLockCount();
  for (const FactoryRow& row : kFactoryRows) {
    CComPtr<IUnknown> made = row.make();
    EXPECT_NE(made, nullptr) << row.name;
    EXPECT_GT(KxModuleLockCount(), before) << row.name << " holds the module while it lives";
  }
  EXPECT_EQ(KxModuleLockCount(), before);
}

TEST(StubFactoryRowsTest, TheApplicationImpactMakerMakesAFactoryOfItsOwnTable) {
  EXPECT_EQ(Global::MakeApplicationImpactFactory(nullptr), E_POINTER);
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::MakeApplicationImpactFactory(&made), S_OK);
  CComPtr<IUnknown> identity = Identity(made);
  ASSERT_TRUE(IsOf<CApplicationImpactFactory>(identity));
  auto* data = dynamic_cast<CBaseFactory*>(identity.p);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(kxtest::Text(data->TableName()), u"AP_IMPACT");
  EXPECT_EQ(data->EntityType(), 47);
}

// ---- over the logged-in link ----

constexpr CLSID KindClsid(unsigned char kind) {
  return {0x3c7e21a4, 0x55b0, 0x4a2f, {0x86, 0x1d, 0, 0, 0, 0, 0x60, kind}};
}

// One extension entity type per stub kind (the dependent one with type code 120), entered once.
struct ExtensionType {
  LONG code;
  const char16_t* table;
  const char16_t* idColumn;
  LONG kind;
  bool (*isStub)(IUnknown*);
};
const ExtensionType kExtensionTypes[] = {
    {5201, u"EXT_GENERIC_ROWS", u"EG_ID", 1, &IsOf<GenericKxBaseFactoryEXStub>},
    {5202, u"EXT_SIMPLE_ROWS", u"ES_ID", 2, &IsOf<KxSimpleKeyFactoryStub>},
    {120, u"EXT_DEPENDENT_ROWS", u"ED_ID", 3, &IsOf<KxBaseDependentFactoryStub>},
    {5204, u"EXT_CHILD_ROWS", u"EC_ID", 4, &IsOf<KxBaseChildFactoryStub>},
    {5205, u"EXT_TREE_ROWS", u"ET_ID", 5, &IsOf<KxBaseTreeFactoryStub>},
};

void RegisterExtensionTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    CObjectTypeManager& registry = Global::GetObjectTypeManager();
    for (const ExtensionType& t : kExtensionTypes) {
      registry.Register(t.code, t.table, u"", 30, 3, KindClsid(static_cast<unsigned char>(t.kind)), t.idColumn, u"",
                        u"", false, t.kind);
    }
  });
}

// The data class a test registers for a type code.
class StubRowTestData : public CKxBaseField {
 public:
  explicit StubRowTestData(const CObjectTypeInfo* type) : CKxBaseField(type) {}
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
};

// The module's built factory classes installed while the test runs, over the registry's types
// (the extension types among them) and a project whose Fields section holds their id columns.
class StubRowsLinkTest : public fieldtest::FieldObjectsTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields;
    for (const ExtensionType& t : kExtensionTypes) {
      fields.push_back(fieldtest::IdColumn(t.table, t.idColumn));
    }
    return fields;
  }
  void SetUp() override {
    Global::CreateObjectTypeManager();
    RegisterExtensionTypes();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    fieldtest::FieldObjectsTest::SetUp();
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    fieldtest::FieldObjectsTest::TearDown();
  }

  CComPtr<IUnknown> ByCode(LONG code) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(code, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    return Identity(made);
  }
};

TEST_F(StubRowsLinkTest, TheLinksGetterOfEachExtendedRowAnswersABoundFactoryOfItsRow) {
  for (const FactoryRow& row : kFactoryRows) {
    if (!row.factoryClass || row.typeCode == 0) continue;
    SCOPED_TRACE(row.name);
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(*row.factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> factory = Identity(made);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(row.isOwn(factory));
    EXPECT_NE(dynamic_cast<CBaseFactory*>(factory.p), nullptr);
    rowtest::ExpectBoundFactory(factory, row.typeCode, row.table);
    // Its items: stub_entities_test.cpp.
  }
}

TEST_F(StubRowsLinkTest, TheStubOfEachExtensionKindTakesTheTableCodeAndDescriptorOfItsType) {
  for (const ExtensionType& t : kExtensionTypes) {
    SCOPED_TRACE(t.code);
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(t.code);
    ASSERT_NE(type, nullptr);
    CComPtr<IUnknown> factory = ByCode(t.code);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(t.isStub(factory));
    auto* data = dynamic_cast<CBaseFactory*>(factory.p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(kxtest::Text(data->TableName()), t.table);
    EXPECT_EQ(data->EntityType(), t.code);
    EXPECT_EQ(data->TypeDescriptor(), type) << "the descriptor is kept";
    EXPECT_FALSE(data->ProjectData().IsNull()) << "bound to the link's project";
  }
}

TEST_F(StubRowsLinkTest, OneStubCreationGivesTheFieldTypeBeforeTheBinding) {
  kxtest::LogCapture log;
  ASSERT_NE(ByCode(5202), nullptr);
  std::vector<std::u16string> methods;
  for (std::u16string& method : log.Methods())
    if (method.starts_with(u"CRemApiLinkXPtr::")) methods.push_back(std::move(method));
  const std::vector<std::u16string> expected = {
      u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject, const CFieldType* pFieldType) start",
      u"CRemApiLinkXPtr::_GetFactory T::CreateInstance OK",
      u"CRemApiLinkXPtr::_GetFactory QueryInterface OK",
      u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) start",
      u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) end",
      u"CRemApiLinkXPtr::SetProjectData start"};
  ASSERT_GE(methods.size(), expected.size());
  EXPECT_EQ(std::vector<std::u16string>(methods.begin(), methods.begin() + expected.size()), expected);
}

TEST_F(StubRowsLinkTest, ItemOfAStubNamesTheMissingDataClassKeepsNothingThenMakesItsEntity) {
  CComPtr<IDispatch> customization;
  kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams_, customization);
  if (HasFatalFailure()) return;
  const struct {
    LONG code;
    const char16_t* dataMissing;
    bool (*isEntity)(IUnknown*);
  } cases[] = {
      {5202, u"KxBaseSimpleKeyFieldStub is not available.", &IsOf<KxSimpleKeyFieldStub>},
      {120, u"KxBaseDependentFieldStub is not available.", &IsOf<KxDependentFieldStub>},
  };
  for (const auto& c : cases) seams_.Install(&Global::RegisterEntityDataCreator, c.code, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CComPtr<IUnknown> made = ByCode(c.code);
    ASSERT_NE(made, nullptr);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(c.code);
    ASSERT_NE(type, nullptr);
    ProjectDataRef project;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    rowtest::ExpectItemNotAvailable(factory, c.dataMissing);
    EXPECT_EQ(rowtest::TakeCachedCount(project, type->tableName_.GetString()), 0u) << "nothing was cached";
  }
  // With the data class registered, Item makes the stub's entity over it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Global::RegisterEntityDataCreator(c.code, &KxNewEntityData<StubRowTestData>);
    CComPtr<IUnknown> made = ByCode(c.code);
    ASSERT_NE(made, nullptr);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_TRUE(c.isEntity(Identity(item)));
  }
}

// The factory service of an extension hands out the folder factories of these rows: the link's
// creators of the application and change entity rows and the module's application impact maker,
// each bound to the project with the folder as owner.
TEST_F(StubRowsLinkTest, TheFolderFactoriesOfTheFactoryServiceAreTheseRowsOwnedByTheFolder) {
  seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
  seams_.Install(&Global::SetFactoryServiceMaker, &Global::CreateFactoryService);
  seams_.Install(&Global::SetApplicationImpactFactoryMaker, &Global::MakeApplicationImpactFactory);
  CComPtr<IUnknown> provider;
  ASSERT_EQ(ServerLink().GetExtensionServiceProvider(&provider), S_OK);
  CComPtr<IExtensionServiceProvider> services;
  ASSERT_EQ(provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services)), S_OK);
  CComPtr<IFactoryService> service;
  ASSERT_EQ(services->get_FactoryService(&service), S_OK);
  CComPtr<ICITFactoryService> folders;
  ASSERT_EQ(service->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folders)), S_OK);

  typedef HRESULT (ICITFactoryService::*Create)(LONG, VARIANT, LONG, IDispatch**);
  const struct {
    const char* name;
    Create create;
    bool (*isOwn)(IUnknown*);
    const char16_t* table;
    LONG typeCode;
  } cases[] = {
      {"application entities", &ICITFactoryService::CreateApplicationEntityFactory, &IsOf<CApplicationEntityFactory>,
       u"TRANSACTIONS", 43},
      {"change entities", &ICITFactoryService::CreateChangeEntityFactory, &IsOf<CChangeEntityFactory>,
       u"CHANGE_ENTITY", 44},
      {"application impacts", &ICITFactoryService::CreateApplicationImpactFactory, &IsOf<CApplicationImpactFactory>,
       u"AP_IMPACT", 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> made;
    ASSERT_EQ(((*folders).*c.create)(42, _variant_t(7L), 0, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> factory = Identity(made);
    ASSERT_TRUE(c.isOwn(factory));
    auto* data = dynamic_cast<CBaseFactory*>(factory.p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(kxtest::Text(data->TableName()), c.table);
    EXPECT_EQ(data->EntityType(), c.typeCode);
    EXPECT_FALSE(data->ProjectData().IsNull()) << "bound to the link's project";
    EXPECT_EQ(data->OwnerKey().code, 42);
    EXPECT_EQ(kxtest::Text(data->OwnerKey().id), u"7");
  }
}

#undef KX_FACTORY_ROW

}  // namespace
}  // namespace stub_rows_test
