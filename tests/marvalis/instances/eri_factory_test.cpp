// The factories of entity-related items bound to their owner as the asset workers bind them, over
// the factory tests' logged-in project: the owner's fetch and the deletion, AddItem's refusals
// (item data, owner, the owner table's or the user-asset owner's permission, OnAddingItem), a new
// item's initialisation pair, and the error-information list.
#include "instances/ex_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "eri_doubles.h"
#include "framework/entity_data_creators.h"
#include "connection/object_type_lookup.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

using kxtest::NamedIid;

constexpr HRESULT kInvalidParameter = static_cast<HRESULT>(0x800404B2u);  // 1202
// Differs from E_INVALIDARG, which is 0x80070057. The tests below expect this value when the
// owner's table or id is missing, and the real E_INVALIDARG when AddItem gets an empty variant.
constexpr HRESULT kEmptyParameter = static_cast<HRESULT>(0x80040057u);
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514u);  // 1300
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040708u);       // 1800

// Each test builds its factories through ForOwner, which also keeps them in made_ until TearDown.
// Type code 64 is served by the plain double and 65 by the user-asset double; 66 has no creator
// until a test registers one.
class EriFactoryTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // checked here before its project and server are used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    // The guard covers the three codes first, and the direct registrations follow. In the reverse
    // order the null creators would replace the doubles.
    for (LONG code : {64L, 65L, 66L}) seams_.Install(&Global::RegisterEntityDataCreator, code, nullptr);
    Global::RegisterEntityDataCreator(64, &eritest::MakePlainAssetData);
    Global::RegisterEntityDataCreator(65, &eritest::MakeUserAssetData);
    // A global string, set again for each test so that a value left by an earlier one cannot
    // decide which table's permission is asked.
    eritest::g_userAssetOwnerType = u"TEST";
    // Both calls get an empty answer, so a list fetched here has no items and the tests look at
    // what was sent instead.
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
    Server().SetCallHandler("DeleteSimpleKeyEntity",
                            [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  // Releases from the outside in: the factories the test holds, those the link caches, then the
  // project's lists and objects of the three tables. The classes and replaced functions go after
  // that, and the base fixture last, since the earlier steps still use its link and project.
  void TearDown() override {
    made_.clear();
    ServerLink().ReleaseFactoryCache();
    // TearDown also runs after a SetUp that failed, when there may be no project yet.
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"ASSET_RELATIONS", u"USER_ASSETS", u"ASSET_REPOSITORY_ITEMS"}) {
        project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  // A factory of the class made and bound to its owner as an asset worker does it.
  template <class TFactory>
  CComPtr<IBaseFactory> ForOwner(KxFactoryClass factoryClass, LONG ownerType, const VARIANT& ownerKey,
                                 const WCHAR* ownerTable) {
    CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(factoryClass);
    auto* factory = dynamic_cast<TFactory*>(made.p);
    // ASSERT cannot be used in a function that returns a value, so a wrong class is reported here
    // and answered with null, which the callers catch with ASSERT_TRUE. A failed
    // InitializeForOwner is reported too, but the factory is still returned.
    EXPECT_NE(factory, nullptr);
    if (!factory) return nullptr;
    VARIANT key;
    VariantInit(&key);
    EXPECT_EQ(VariantCopy(&key, &ownerKey), S_OK);
    EXPECT_EQ(factory->InitializeForOwner(ownerType, key, false, CBstr(ownerTable), ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    // Keeps the factory alive beyond the caller's own pointer, until TearDown clears the list
    // ahead of the caches.
    made_.push_back(made);
    CComPtr<IBaseFactory> items;
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&items)), S_OK);
    return items;
  }
  // Asset relations of test 5 (type 2, "TEST").
  CComPtr<IBaseFactory> TestRelations() {
    return ForOwner<CAssetRelationFactory>(KxFactoryClass::kAssetRelation, 2, _variant_t(static_cast<LONG>(5)),
                                           u"TEST");
  }
  // A default _variant_t is VT_EMPTY, which AddItem refuses with E_INVALIDARG; the argument it
  // accepts is VT_NULL.
  static _variant_t Null() {
    _variant_t none;
    none.vt = VT_NULL;
    return none;
  }
  // Reads the field record sent with deletion call n, counted from 0. The record is the first
  // argument that begins with a brace. An empty result means that there was no such call or that
  // it carried no record.
  kxtest::FieldItems Deleted(size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf("DeleteSimpleKeyEntity");
    if (calls.size() <= n) return {};
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }

  kxtest::SeamGuards seams_;
  std::vector<CComPtr<IUnknown>> made_;
};

TEST_F(EriFactoryTest, InitializeForOwnerSetsTheOwnerContextFromAnIdOrAKeyText) {
  // The id is either the number itself or the ID part of a key text, so ID:17 gives 17. A text
  // without that part still binds successfully, with -1 as the id.
  const struct {
    const char* name;
    _variant_t key;
    LONG id;
  } cases[] = {
      {"VT_I4", _variant_t(static_cast<LONG>(5)), 5},
      {"typed id text", _variant_t(u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:TEST~ID:17"), 17},
      {"text without an id", _variant_t(u"no id here"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory =
        ForOwner<CUserAssetFactory>(KxFactoryClass::kUserAsset, 2, c.key, u"TEST");
    ASSERT_TRUE(factory);
    CComPtr<IBaseERIInternal> owner;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<IBaseERIInternal>(), reinterpret_cast<void**>(&owner)), S_OK);
    LONG id = 0;
    ASSERT_EQ(owner->get_OwnerId(&id), S_OK);
    EXPECT_EQ(id, c.id);
    CComBSTR table;
    ASSERT_EQ(owner->get_OwnerType(&table), S_OK);
    EXPECT_EQ(std::u16string(table.View()), u"TEST");
    // The factory stays bound to its own type, 65 and USER_ASSETS, while the owner key carries the
    // owner's type code 2. The two must not be mixed up.
    rowtest::ExpectBoundFactory(factory, 65, u"USER_ASSETS");
    EXPECT_EQ(rowtest::FactoryPart(factory)->OwnerKey().code, 2);
  }
}

// Without a connected project the binding fails; the owner context is already set.
TEST_F(EriFactoryTest, InitializeForOwnerAnswersTheBindingsFailureWithTheOwnerContextSet) {
  CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(KxFactoryClass::kUserAsset);
  auto* factory = dynamic_cast<CUserAssetFactory*>(made.p);
  ASSERT_NE(factory, nullptr);
  // The empty link makes the binding fail with 0x800403FD, whose low word is 1021. The id 8 and
  // the table TEST are read back afterwards to show that they were stored before that point.
  EXPECT_EQ(factory->InitializeForOwner(2, _variant_t(static_cast<LONG>(8)), false, CBstr(u"TEST"), CRemApiLinkXPtr()),
            static_cast<HRESULT>(0x800403FDu));
  kxtest::TakeErrorDescription();
  LONG id = 0;
  CComBSTR table;
  ASSERT_EQ(factory->get_OwnerId(&id), S_OK);
  ASSERT_EQ(factory->get_OwnerType(&table), S_OK);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(std::u16string(table.View()), u"TEST");
  EXPECT_TRUE(rowtest::FactoryPart(made)->ProjectData().IsNull());
}

TEST_F(EriFactoryTest, TheFetchAsksForTheOwnersItemsWithItsVersion) {
  CComPtr<IBaseFactory> versioned = ForOwner<CAssetRepositoryItemFactory>(
      KxFactoryClass::kAssetRepositoryItem, 2, _variant_t(u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:TEST~ID:5~VERSION:3"),
      u"TEST");
  ASSERT_TRUE(versioned);
  CComPtr<IList> list;
  ASSERT_EQ(versioned->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Fetches(), 1u);
  // ID:5 and VERSION:3 of the key text become OWNER_ID and VERSION_NUMBER. TABLE_NAME is the
  // factory's own table, while FATHER_ID_TYPE is the owner table given to ForOwner.
  EXPECT_EQ(Sent(0), (kxtest::FieldItems{{"IDS", ""},
                                         {"TABLE_NAME", "ASSET_REPOSITORY_ITEMS"},
                                         {"OWNER_ID", "5"},
                                         {"FATHER_ID_TYPE", "TEST"},
                                         {"VERSION_NUMBER", "3"}}));

  // An owner key text without an id: no OWNER_ID; a plain id: no version.
  CComPtr<IBaseFactory> noId =
      ForOwner<CUserAssetFactory>(KxFactoryClass::kUserAsset, 2, _variant_t(u"no id here"), u"TEST");
  ASSERT_TRUE(noId);
  // Given up before its address is passed again, as the next NewList writes a new pointer into it.
  list.Release();
  ASSERT_EQ(noId->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Fetches(), 2u);
  // The number of calls runs on through the test, so the second fetch is at index 1. Its record
  // has neither OWNER_ID nor VERSION_NUMBER, but the owner's table is still sent.
  EXPECT_EQ(Sent(1), (kxtest::FieldItems{{"IDS", ""}, {"TABLE_NAME", "USER_ASSETS"}, {"FATHER_ID_TYPE", "TEST"}}));
}

TEST_F(EriFactoryTest, TheDeletionSendsTheTableAndTheIdsOnly) {
  CComPtr<IBaseFactory> factory = TestRelations();
  ASSERT_TRUE(factory);
  CBstr deleted, record;
  ASSERT_EQ(rowtest::FactoryPart(factory)->DeleteItems(CBstr(u"4,9"), deleted, record), S_OK);
  // The factory is bound to owner 5 of TEST, yet neither value appears in the record. The id list
  // goes out as it was given.
  EXPECT_EQ(Deleted(0), (kxtest::FieldItems{{"TABLE_NAME", "ASSET_RELATIONS"}, {"IDS", "4,9"}}));
}

// The cached lists are dropped before the item data are looked at.
TEST_F(EriFactoryTest, AddItemTakesOnlyANullArgumentAfterTheListsWereDropped) {
  CComPtr<IBaseFactory> factory = TestRelations();
  ASSERT_TRUE(factory);
  const struct {
    const char* name;
    _variant_t data;
    HRESULT hr;
    std::u16string description;
  } cases[] = {
      {"VT_I4", _variant_t(static_cast<LONG>(5)), kInvalidParameter,
       u"AddItem for this factory can take only null argumements."},
      {"VT_BSTR", _variant_t(u"5"), kInvalidParameter, u"AddItem for this factory can take only null argumements."},
      {"empty", _variant_t(), E_INVALIDARG, u"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IList> list;
    // The first NewList fills the cache and the second proves it by adding no fetch. After the
    // refused AddItem a third one must fetch again, which shows that the lists were dropped
    // although no item was made.
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK);
    list.Release();
    const size_t fetches = Fetches();
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK);
    ASSERT_EQ(Fetches(), fetches) << "the list is cached";
    list.Release();

    // A non-null start value shows that AddItem itself clears the out pointer on failure. It is a
    // raw pointer because a smart pointer would try to release address 1.
    IDispatch* item = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(factory->AddItem(c.data, &item), c.hr);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK);
    EXPECT_EQ(Fetches(), fetches + 1) << "the cached list was dropped";
  }
  EXPECT_EQ(factory->AddItem(Null(), nullptr), E_POINTER);
}

TEST_F(EriFactoryTest, AddItemNeedsAnOwnerTableAndId) {
  const struct {
    const char* name;
    _variant_t key;
    const WCHAR* table;
  } cases[] = {{"no table", _variant_t(static_cast<LONG>(5)), u""},
               {"no id", _variant_t(u"no id here"), u"TEST"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = ForOwner<CAssetRelationFactory>(KxFactoryClass::kAssetRelation, 2, c.key, c.table);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(Null(), &item), kEmptyParameter);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
    EXPECT_EQ(item, nullptr);
  }
}

TEST_F(EriFactoryTest, AddItemMakesANewItemOfTheOwnerWithTheOwnersIdAndTable) {
  CComPtr<IBaseFactory> factory = TestRelations();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->AddItem(Null(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(item);
  eritest::AssetDataDouble* data = eritest::AssetData(item);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->madeByAddItem);
  // The pair is the owner's id, still a number, followed by the owner's table: TestRelations binds
  // 5 and TEST, which the double records as the texts 5 and TEST.
  EXPECT_EQ(data->pairTypes, (std::vector<VARTYPE>{VT_I4, VT_BSTR}));
  EXPECT_EQ(data->pair, (std::vector<std::u16string>{u"5", u"TEST"}));
  // Checked first because back() on an empty list is undefined.
  ASSERT_FALSE(permissions.modifyAsked.empty());
  EXPECT_EQ(permissions.modifyAsked.back().first, u"TEST") << "the owner table's permission";
  // The event names the new item's table, ASSET_RELATIONS, whereas the permission question above
  // named the owner's table.
  EXPECT_EQ(connection_.events.back(), u"OnAddingItem ASSET_RELATIONS object");
  EXPECT_EQ(Fetches(), 0u);
  EXPECT_EQ(Deleted(0), kxtest::FieldItems{}) << "nothing sent";
}

TEST_F(EriFactoryTest, WithoutModifyPermissionOnTheOwnerTableAddItemFails) {
  CComPtr<IBaseFactory> factory = TestRelations();
  ASSERT_TRUE(factory);
  // Withdrawn after the factory is bound, so the refusal belongs to AddItem. The empty event list
  // below shows that the permission is checked before the event handler is asked.
  permissions.modifyPermitted = false;
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->AddItem(Null(), &item), kNoPermission);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(item, nullptr);
  EXPECT_TRUE(connection_.events.empty()) << "no OnAddingItem";
}

// A user-asset owner: the permission of the table its UAS_OWNER_TYPE names.
TEST_F(EriFactoryTest, AUserAssetOwnerChecksTheTableOfItsOwnerType) {
  CComPtr<IBaseFactory> factory = ForOwner<CAssetRepositoryItemFactory>(
      KxFactoryClass::kAssetRepositoryItem, 65, _variant_t(static_cast<LONG>(7)), u"user_assets");
  ASSERT_TRUE(factory);
  // Two creators take part here: 65 makes the owner, whose UAS_OWNER_TYPE is read, and 66 makes
  // the new repository item. Without the second, the successful AddItem at the end would have
  // nothing to make its item with.
  Global::RegisterEntityDataCreator(66, &eritest::MakePlainAssetData);
  permissions.modifyPermitted = false;
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->AddItem(Null(), &item), kNoPermission);
  EXPECT_EQ(item, nullptr);
  kxtest::TakeErrorDescription();
  ASSERT_FALSE(permissions.modifyAsked.empty());
  // The owner's table is USER_ASSETS, given here in lower case, but the table asked about is TEST,
  // the value SetUp put into g_userAssetOwnerType.
  EXPECT_EQ(permissions.modifyAsked.back().first, u"TEST") << "not USER_ASSETS";

  permissions.modifyPermitted = true;
  // Cleared so that the last entry checked below comes from the second AddItem and not from the
  // refused one.
  permissions.modifyAsked.clear();
  ASSERT_EQ(factory->AddItem(Null(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(item);
  EXPECT_EQ(permissions.modifyAsked.back().first, u"TEST");
}

TEST_F(EriFactoryTest, AUserAssetOwnerThatCannotBeFetchedOrIsNoUserAssetFailsWithoutAnItem) {
  CComPtr<IBaseFactory> factory = ForOwner<CAssetRepositoryItemFactory>(
      KxFactoryClass::kAssetRepositoryItem, 65, _variant_t(static_cast<LONG>(7)), u"USER_ASSETS");
  ASSERT_TRUE(factory);
  Global::RegisterEntityDataCreator(66, &eritest::MakePlainAssetData);
  const struct {
    const char* name;
    Global::EntityDataCreator ownerCreator;
    HRESULT hr;
    std::u16string description;
  } cases[] = {
      {"not fetched", nullptr, E_NOTIMPL, u"CBaseUserAsset is not available."},
      {"no IUserAsset", &eritest::MakePlainAssetData, E_NOINTERFACE, u"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Global::RegisterEntityDataCreator(65, c.ownerCreator);
    // Both caches are emptied so that the owner has to be made by the creator just registered and
    // is not served from an earlier use.
    ServerLink().ReleaseFactoryCache();
    if (CDispCache* cache = project_->FindObjectCache(u"USER_ASSETS")) cache->Empty();
    permissions.modifyAsked.clear();
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(Null(), &item), c.hr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    EXPECT_EQ(item, nullptr);
    // The owner must be resolved before the table to ask about is known, so a failure there ends
    // AddItem ahead of the permission question.
    EXPECT_TRUE(permissions.modifyAsked.empty()) << "no permission asked";
  }
}

TEST_F(EriFactoryTest, ARefusingOnAddingItemLeavesNoItem) {
  CComPtr<IBaseFactory> factory = TestRelations();
  ASSERT_TRUE(factory);
  // VARIANT_FALSE from the handler is the refusal. By then the permission has been granted, so
  // this is a later exit than the one in the permission test.
  connection_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  IDispatch* item = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(factory->AddItem(Null(), &item), kRefused);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(item, nullptr);
  // Clearing the out pointer is not enough: an entry left in the project's cache could be handed
  // out later as an existing item.
  EXPECT_EQ(rowtest::TakeCachedCount(project_, u"ASSET_RELATIONS"), 0u) << "the refused item is not cached";
}

TEST_F(EriFactoryTest, ErrorInformationIsListedForExactlyTheSixInterfaces) {
  // The candidates go beyond the expected six, with the sibling factories' interfaces, IDispatch
  // and IBaseERIInternal among them, so a surplus entry in the error-information list fails the
  // test as well as a lacking one.
  const std::vector<NamedIid> candidates =
      rowtest::Joined({KX_NAMED_IID(IAssetRelationFactory), KX_NAMED_IID(IUserAssetFactory),
                       KX_NAMED_IID(IAssetRepositoryItemFactory), KX_NAMED_IID(IDispatch),
                       KX_NAMED_IID(IBaseERIInternal)},
                      rowtest::FactoryLevelCandidates());
  const struct {
    KxFactoryClass factoryClass;
    const char* own;
  } rows[] = {{KxFactoryClass::kAssetRelation, "IAssetRelationFactory"},
              {KxFactoryClass::kUserAsset, "IUserAssetFactory"},
              {KxFactoryClass::kAssetRepositoryItem, "IAssetRepositoryItemFactory"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.own);
    CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(row.factoryClass);
    ASSERT_TRUE(made);
    // Each class lists its own interface and the same five shared ones. Both sides are sorted, so
    // the order of the candidates does not matter here.
    EXPECT_EQ(rowtest::SortedSet(kxtest::ErrorInfoOf(made, candidates)),
              rowtest::SortedSet({row.own, "ISearchableFactory", "IBaseFactoryEx", "IMailableFactory", "IBaseFactory",
                                  "_IBaseFactory"}));
  }
}

}  // namespace
