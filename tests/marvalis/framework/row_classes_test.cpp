// A row whose data class its domain folder registers by type code (idl/test/framework_rows.idl),
// made by the link as the bug factory class: its Item before and after the data creator of type
// code 2 is registered; the creator registry itself; what the root and Ex levels leave to their
// classes; and the owner-parent factory maker the module installs, which reaches the link's
// factory of a table.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base_factory_fixture.h"
#include "class_levels.h"
#include "connection/factory_getters.h"
#include "connection/object_type_lookup.h"
#include "customization/owner_parent_factory.h"
#include "framework/entity_data_creators.h"
#include "kx/com/combstr.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/module_entry.h"
#include "row_classes.h"
#include "runtime/small_records/object_type_info.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace {

// The test creator of the bug factory class: the row's factory over the BUG table.
HRESULT MakeRowFactory(IDispatch** factory) {
  return KxCreate<kxtest::CRowFactory, XMultiDualImpl>(factory, static_cast<LONG>(2), u"BUG");
}

// The data creators a test registers for the row's type code.
HRESULT MakeRowData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  return KxNewEntityData<kxtest::SimpleKeyEntityData>(type, data);
}
HRESULT RefuseRowData(const CObjectTypeInfo*, RefPtr<CKxBaseField>&) { return E_ACCESSDENIED; }
HRESULT MakeNoRowData(const CObjectTypeInfo*, RefPtr<CKxBaseField>&) { return S_OK; }

_variant_t RowNullKey() {
  _variant_t key;
  key.vt = VT_NULL;
  return key;
}

template <class T>
CComPtr<IUnknown> MakeRowLevelFactory() {
  CComPtr<IUnknown> made;
  return SUCCEEDED(KxCreate<T>(&made)) ? made : nullptr;
}

// How many entities the table's object cache holds (it is emptied on the way).
size_t TakeCachedCount(const ProjectDataRef& project, const WCHAR* table) {
  CDispCache* cache = project.IsNull() ? nullptr : project->FindObjectCache(table);
  if (!cache) return 0;
  CDispCache::Dropped dropped;
  cache->Empty(dropped);
  return dropped.size();
}

class RowItemTest : public factorytest::LinkBugFactoryTest {
 protected:
  void InstallBugClass() override {
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kBug, &MakeRowFactory);
    seams_.Install(&Global::RegisterEntityDataCreator, static_cast<LONG>(2), nullptr);
  }

  kxtest::SeamGuards seams_;
};

TEST_F(RowItemTest, WithoutItsDataCreatorItemAnswersNotAvailableAndMakesAndCachesNothing) {
  ASSERT_NE(dynamic_cast<kxtest::CRowFactory*>(hold_.p), nullptr) << "the link made the row's factory";
  const LONG objectsBefore = KxModuleLockCount();
  const _variant_t keys[] = {_variant_t(5L), _variant_t(u"7"), RowNullKey()};
  for (const _variant_t& key : keys) {
    SCOPED_TRACE(key.vt);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory_->get_Item(key, &item), E_NOTIMPL);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"CKxBaseRowData is not available.");
  }
  EXPECT_EQ(KxModuleLockCount(), objectsBefore) << "no entity object is left alive";
  EXPECT_EQ(TakeCachedCount(project_, u"BUG"), 0u);
}

TEST_F(RowItemTest, WithItsDataCreatorItemIsTheRowsEntityOverDataOfTheTablesDescriptor) {
  Global::RegisterEntityDataCreator(2, &MakeRowData);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(factory_->get_Item(_variant_t(5L), &first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(factory_->get_Item(_variant_t(5L), &second), S_OK);

  CComPtr<IUnknown> identity;
  ASSERT_EQ(first->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* row = dynamic_cast<kxtest::CRowEntity*>(identity.p);
  ASSERT_NE(row, nullptr);
  CComPtr<_IBaseFieldInternal2> internal;
  ASSERT_EQ(identity->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  LONG type = 0;
  ASSERT_EQ(internal->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, 2);
  // The registered creator's data object, made for the descriptor of the factory's table.
  auto* data = dynamic_cast<kxtest::SimpleKeyEntityData*>(row->Data());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(&data->Type(), bug_);
  // The second Item found it in the cache: the same data object.
  CComPtr<IUnknown> secondIdentity;
  ASSERT_EQ(second->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&secondIdentity)), S_OK);
  auto* again = dynamic_cast<kxtest::CRowEntity*>(secondIdentity.p);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Data(), row->Data());
}

TEST(EntityDataCreatorsTest, RegisteringAnswersThePreviousCreatorAndRemovingOnlyItsOwn) {
  constexpr LONG kCode = 9301;
  kxtest::SeamGuards seams;
  seams.Install(&Global::RegisterEntityDataCreator, kCode, nullptr);
  EXPECT_EQ(Global::RegisterEntityDataCreator(kCode, &MakeRowData), nullptr);
  EXPECT_EQ(Global::RegisterEntityDataCreator(kCode, &RefuseRowData), &MakeRowData);
  EXPECT_FALSE(Global::UnregisterEntityDataCreator(kCode, &MakeRowData)) << "another one is registered";
  EXPECT_EQ(Global::RegisterEntityDataCreator(kCode, &RefuseRowData), &RefuseRowData);
  EXPECT_TRUE(Global::UnregisterEntityDataCreator(kCode, &RefuseRowData));
  EXPECT_FALSE(Global::UnregisterEntityDataCreator(kCode, &RefuseRowData));
  EXPECT_EQ(Global::RegisterEntityDataCreator(kCode, nullptr), nullptr);
  EXPECT_EQ(Global::RegisterEntityDataCreator(kCode + 1, nullptr), nullptr) << "codes are apart";
}

TEST(EntityDataCreatorsTest, CreatingAnswersTheCreatorsResultAndChangesDataOnlyOnSuccess) {
  constexpr LONG kCode = 9302;
  const CObjectTypeInfo type(kCode, u"ROW_TESTS", u"", 30, 3, GUID_NULL, u"RT_ID", u"", 2, u"", false);
  kxtest::SeamGuards seams;
  seams.Install(&Global::RegisterEntityDataCreator, kCode, nullptr);
  const struct {
    const char* name;
    Global::EntityDataCreator creator;
    HRESULT expected;
    std::u16string error;
  } cases[] = {
      {"no creator", nullptr, E_NOTIMPL, u"CRowTestData is not available."},
      {"a refusing creator", &RefuseRowData, E_ACCESSDENIED, u"<none>"},
      {"a creator that makes nothing", &MakeNoRowData, E_POINTER, u"<none>"},
      {"a creator that makes the object", &MakeRowData, S_OK, u"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Global::RegisterEntityDataCreator(kCode, c.creator);
    RefPtr<CKxBaseField> data;
    EXPECT_EQ(Global::CreateEntityData(&type, u"CRowTestData", data), c.expected);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.error);
    if (c.expected != S_OK) {
      EXPECT_TRUE(data.IsNull());
      continue;
    }
    auto* made = dynamic_cast<kxtest::SimpleKeyEntityData*>(data.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->Type(), &type);
  }
  RefPtr<CKxBaseField> none;
  EXPECT_EQ(Global::CreateEntityData(nullptr, u"CRowTestData", none), E_POINTER);
}

// The root and Ex levels leave Item, the list fetch and the item data to their classes: each
// answers E_NOTIMPL naming what is missing, with error information.
TEST_F(RowItemTest, WhatTheRootAndExLevelsLeaveOpenAnswersNotAvailableWithErrorInformation) {
  CComPtr<IUnknown> root = MakeRowLevelFactory<kxtest::CLevelRootFactory>();
  CComPtr<IUnknown> ex = MakeRowLevelFactory<kxtest::CLevelExFactory>();
  for (IUnknown* made : {root.p, ex.p}) {
    ASSERT_NE(made, nullptr);
    CComPtr<IKxFactoryLinkBinding> binding;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    ASSERT_EQ(binding->BindToLink(ServerLink()), S_OK);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    auto* data = dynamic_cast<CBaseFactory*>(made);
    ASSERT_NE(data, nullptr);
    const struct {
      const char* name;
      std::function<HRESULT()> call;
      std::u16string error;
    } cases[] = {
        {"Item", [&] { CComPtr<IDispatch> item; return factory->get_Item(_variant_t(5L), &item); },
         u"Item of the BUG factory is not available."},
        {"AddItem of a new item", [&] { CComPtr<IDispatch> item; return factory->AddItem(RowNullKey(), &item); },
         u"The item data of the BUG factory is not available."},
        {"NewList", [&] { CComPtr<IList> list; return factory->NewList(CComBSTR(u"[Filter]x"), &list); },
         u"The list fetch of the BUG factory is not available."},
        {"RemoveItem of an id", [&] { return factory->RemoveItem(_variant_t(5L)); },
         u"Item of the BUG factory is not available."},
        {"the deletion on the server",
         [&] {
           CBstr deleted, record;
           return data->DeleteItems(CBstr(u"5"), deleted, record);
         },
         u"The deletion of items of the BUG factory is not available."},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.call(), E_NOTIMPL);
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.error);
    }
  }
  // A factory without a table yet (as the generic stubs are made) names none.
  auto* unbound = dynamic_cast<kxtest::CLevelRootFactory*>(root.p);
  ASSERT_NE(unbound, nullptr);
  ASSERT_EQ(unbound->Init(0, u""), S_OK);
  CComPtr<IDispatch> item;
  EXPECT_EQ(unbound->get_Item(_variant_t(5L), &item), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Item of this factory is not available.");
}

TEST_F(RowItemTest, TheModulesOwnerParentMakerIsTheLinksFactoryOfTheTable) {
  // The link finds a table's type through the registry's lookup, as the module installs it.
  seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
  seams_.Install(&Global::SetOwnerParentFactoryMaker, &Global::LinkOwnerParentFactory);
  CComPtr<IBaseFactory> parent;
  ASSERT_EQ(Global::MakeOwnerParentFactory(u"BUG", ServerLink(), &parent), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(CComPtr<IUnknown>(parent).IsEqualObject(hold_)) << "the link's cached bug factory";

  CComPtr<IBaseFactory> unknown;
  EXPECT_EQ(Global::MakeOwnerParentFactory(u"NO_SUCH_TABLE", ServerLink(), &unknown), E_NOTIMPL);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(Global::LinkOwnerParentFactory(nullptr, ServerLink(), &unknown), E_INVALIDARG);
  EXPECT_EQ(Global::LinkOwnerParentFactory(u"BUG", ServerLink(), nullptr), E_POINTER);
}

}  // namespace
