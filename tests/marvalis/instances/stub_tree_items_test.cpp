// Child and tree stub entities as their factories hand them out over the logged-in link, for an
// extension entity type of each kind whose data objects the level extension serves: the entity's
// data object has been initialised with the levels the extension answers, its asset parts carry
// the type's table, its name is the field the extension names; a tree stub whose extension does
// not serve the tree level is still handed out, and its children fail clearly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/factory_getters.h"
#include "connection/object_type_lookup.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "instances/stub_entities.h"
#include "instances/stub_rows.h"
#include "kx/codepage.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "stub_extension_double.h"
#include "support/error_text.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/real_customization.h"
#include "support/string_text.h"

// Named apart: the test files of a target may be compiled together in one unit.
namespace stub_tree_items_test {
namespace {

using namespace stubtest;

// The two type codes tie the file together: kTypes registers them, the provider lists them in
// dataCodes, and ItemOf asks for a factory by them.
constexpr LONG kChildCode = 5404;
constexpr LONG kTreeCode = 5405;

// Puts the kind into the last byte of an otherwise fixed class id, so the ids of two types differ
// in that byte alone: kind 4 ends in 0x72, 4 and kind 5 in 0x72, 5.
constexpr CLSID KindClsid(unsigned char kind) {
  return {0x6a1d03c2, 0x7e54, 0x4b19, {0x9c, 0x20, 0, 0, 0, 0, 0x72, kind}};
}

// One table feeds both the field definitions and the type registration, so the table name and id
// column of a type cannot drift apart between the two.
const struct {
  LONG code;
  const char16_t* table;
  const char16_t* idColumn;
  LONG kind;
} kTypes[] = {
    {kChildCode, u"MYLEAVES", u"ML_ID", 4},
    {kTreeCode, u"MYTREE", u"MT_ID", 5},
};

class StubTreeItemsTest : public fieldtest::FieldObjectsTest {
 protected:
  // Each table gets its id column and nothing else. A test that needs a further field takes its
  // value from the scripted extension, as the name test does with CN.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields;
    for (const auto& t : kTypes) {
      fields.push_back(fieldtest::IdColumn(t.table, t.idColumn));
    }
    return fields;
  }
  // The order matters. Types, data creators, the type lookup and the factory classes are in place
  // before the base SetUp runs; the provider comes last because Registry() goes through the
  // context of the link.
  void SetUp() override {
    Global::CreateObjectTypeManager();
    CObjectTypeManager& registry = Global::GetObjectTypeManager();
    for (const auto& t : kTypes) {
      // TearDown does not take the types out again, so a later SetUp in the same process may find
      // them registered already; the check keeps a code from being registered twice.
      if (!registry.FindByTypeCode(t.code)) {
        registry.Register(t.code, t.table, u"", 30, 3, KindClsid(static_cast<unsigned char>(t.kind)), t.idColumn,
                          u"", u"", false, t.kind);
      }
    }
    Global::RegisterStubEntityDataCreators();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    fieldtest::FieldObjectsTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only. Without this check the
    // lines below would go on with a link that may not be logged in.
    if (HasFatalFailure()) return;
    kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams_, customization_);
    // The script is shared state outside the fixture, so it is put back here before a test and
    // again in TearDown.
    ResetScript();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    provider_ = kxtest::MakeFake<LevelDataProvider>();
    // Both codes are listed, so the child type and the tree type are covered by the same provider.
    provider_->dataCodes = {kChildCode, kTreeCode};
    Registry().AddProvider(u"levels", nullptr, static_cast<IExtensionDataProvider*>(provider_.p));
    // The provider was added by hand, so the loaded mark is set by hand as well, after the
    // provider is in.
    Registry().SetLoaded(true);
  }
  // Undoes SetUp while the link is still there: the registry and the cached factories go first,
  // then the customization, then the base fixture. The data creators are removed after the base
  // has shut down.
  void TearDown() override {
    // Registry() dereferences the context, which can be missing when SetUp stopped early, so the
    // context is tested first.
    if (ServerLink().Context()) Registry().Clear();
    ServerLink().ReleaseFactoryCache();
    customization_.Release();
    fieldtest::FieldObjectsTest::TearDown();
    Global::RemoveStubEntityDataCreators();
    ResetScript();
  }

  // Needs a link with a context; a null context is not caught here.
  CProjectExtensions& Registry() { return ServerLink().Context()->EnsureExtensions(); }

  // Item(id) of the factory of the type code: the entity's identity.
  CComPtr<IUnknown> ItemOf(LONG code, LONG id) {
    // Walks from type code to factory, to IBaseFactory, to the item and to its IUnknown. A failing
    // call is recorded without ending the test and leads to a null result, so every caller asserts
    // that the result is not null before using it.
    CComPtr<IDispatch> made;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(code, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IBaseFactory> factory;
    // Covers both a missing factory and one that does not answer IBaseFactory; the latter is
    // reported through the caller's null check.
    if (!made || FAILED(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory))))
      return nullptr;
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    // The tests apply dynamic_cast to this pointer or query it for ISysTreeNode, so they start
    // from the object's identity and not from its dispatch interface.
    if (item) item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
    return identity;
  }

  // No method names this member: whatever it does for the tests happens through its construction
  // and destruction with the fixture.
  RegisteredLevelExtension extension_;
  CComPtr<LevelDataProvider> provider_;
  CComPtr<IDispatch> customization_;
};

// Takes ownership of the text and frees it, so the caller must not use or free it afterwards. A
// null BSTR becomes "<null>", which keeps it apart from an empty text; the length comes from the
// BSTR itself, so embedded zeros survive.
std::u16string Taken(BSTR text) {
  std::u16string taken = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return taken;
}

TEST_F(StubTreeItemsTest, ATreeStubsDataObjectIsInitialisedWithTheLevelsItsExtensionServes) {
  const struct {
    const char* name;
    unsigned levels;
    bool tree;
    bool child;
  } cases[] = {
      {"all five levels", kAllLevels, true, true},
      {"no tree level", kAllLevels & ~kTree, false, true},
      {"no level", 0, false, false},
  };
  // Incremented before each use, so the cases ask for items 21, 22 and 23. A new id per case keeps
  // an entity made under one set of levels from being handed out for another.
  LONG id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before ItemOf, because the data object is initialised with the served levels
    // while the item is made.
    Script().levels = c.levels;
    CComPtr<IUnknown> entity = ItemOf(kTreeCode, ++id);
    ASSERT_NE(entity, nullptr);
    auto* stub = dynamic_cast<KxTreeFieldStub*>(entity.p);
    ASSERT_NE(stub, nullptr);
    auto* data = dynamic_cast<ExtensibleTreeFieldStubData*>(stub->Data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ExtensionCount(), 1u) << "the extension is loaded whatever it serves";
    EXPECT_EQ(data->TreeExtension() != nullptr, c.tree);
    EXPECT_EQ(data->ChildExtension() != nullptr, c.child);
    // The levels are bits, so taking out kTree leaves the field and child extensions set, while 0
    // leaves all three pointers null although one extension is loaded.
    EXPECT_EQ(data->FieldExtension() != nullptr, c.levels != 0);
    // The child level hands the table to the asset parts whether or not an extension serves it.
    EXPECT_EQ(kxtest::Text(data->EntityType()), u"MYTREE");
    // Each asset part has an entityType of its own; the qualified names read those copies and not
    // the one behind EntityType().
    EXPECT_EQ(kxtest::Text(data->CSupportAssetRepositoryItems::entityType), u"MYTREE");
    EXPECT_EQ(kxtest::Text(data->CSupportAssetRelations::entityType), u"MYTREE");
  }
}

// The entity still answers ISysTreeNode without the tree level. Just the calls that need the
// extension fail, with E_NOTIMPL.
TEST_F(StubTreeItemsTest, WithoutTheTreeLevelTheNodesChildrenFailAndNothingIsAsked) {
  Script().levels = kAllLevels & ~kTree;
  CComPtr<IUnknown> entity = ItemOf(kTreeCode, 31);
  ASSERT_NE(entity, nullptr);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  LONG count = -1;
  EXPECT_EQ(node->get_Count(&count), E_NOTIMPL);
  ISysTreeNode* child = nullptr;
  EXPECT_EQ(node->get_Child(1, &child), E_NOTIMPL);
  EXPECT_EQ(child, nullptr);
  // Shows that the refusal comes from the data object itself: the extension was not asked for a
  // count first.
  EXPECT_EQ(Script().calls["GetChildFactoryCount"], 0);
}

TEST_F(StubTreeItemsTest, TheItemsNameIsTheFieldItsExtensionNames) {
  Script().nameField = {S_OK, u"CN"};
  Script().getField = S_OK;
  Script().fieldValue = u"Node";
  for (LONG code : {kChildCode, kTreeCode}) {
    SCOPED_TRACE(code);
    // The script is not reset between the two codes, so the list is cleared to let the last check
    // see the fields asked for this item alone.
    Script().askedFields.clear();
    CComPtr<IUnknown> entity = ItemOf(code, 41);
    ASSERT_NE(entity, nullptr);
    CComPtr<ISysTreeNode> node;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(node->get_Name(&name), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Taken(name), u"Node");
    // The whole list is compared: the name is read with one request, for the field the extension
    // named, and no other field is tried.
    EXPECT_EQ(Script().askedFields, std::vector<std::u16string>{u"CN"});
  }
}

}  // namespace
}  // namespace stub_tree_items_test
