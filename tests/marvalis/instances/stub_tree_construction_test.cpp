// The construction of the tree-stub data object: its state when new, and memory running out while
// one of its asset parts is built (the asset-part hook throws there): the creator answers
// E_OUTOFMEMORY, hands out no object, and the parts built before are destroyed in reverse order.
// The leak check of the sanitizer build covers the rest of the object.
#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

#include "framework/entity_data_creators.h"
#include "instances/assets/asset_parts.h"
#include "instances/stubs/stub_data_classes.h"
#include "instances/stubs/stub_data_creators.h"
#include "kx/com/module_lock.h"
#include "support/seam_guard.h"

// Named apart: the test files of the target may be compiled together in one unit.
namespace stub_tree_construction_test {
namespace {

using Event = std::pair<AssetPart, AssetPartEvent>;

std::vector<Event> g_events;
AssetPart g_failing = AssetPart::kRepositoryItems;

void FailWhileBuilding(AssetPart part, AssetPartEvent event) {
  g_events.emplace_back(part, event);
  if (event == AssetPartEvent::kBuilt && part == g_failing) throw std::bad_alloc();
}

void RecordEvent(AssetPart part, AssetPartEvent event) { g_events.emplace_back(part, event); }

constexpr AssetPartEvent kBuilt = AssetPartEvent::kBuilt;
constexpr AssetPartEvent kDestroyed = AssetPartEvent::kDestroyed;

TEST(StubTreeConstructionTest, ANewTreeStubDataObjectHasNoExtensionsEmptySlotsAndTexts) {
  RefPtr<CKxBaseField> made;
  ASSERT_EQ(ExtensibleTreeFieldStubData::CreateEmpty(nullptr, made), S_OK);
  auto* tree = dynamic_cast<ExtensibleTreeFieldStubData*>(made.Get());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->ExtensionCount(), 0u);
  EXPECT_EQ(tree->FieldExtension(), nullptr);
  EXPECT_EQ(tree->SimpleKeyExtension(), nullptr);
  EXPECT_EQ(tree->OwnedExtension(), nullptr);
  EXPECT_EQ(tree->ChildExtension(), nullptr);
  EXPECT_EQ(tree->TreeExtension(), nullptr);
  EXPECT_FALSE(tree->NameFieldAsked());
  // Without a child-level extension the texts are not asked: what they answer is what they hold.
  EXPECT_TRUE(tree->OwnerIdFieldName().IsEmpty());
  EXPECT_TRUE(tree->NameFieldName().IsEmpty());
  EXPECT_TRUE(tree->OwnerTableName().IsEmpty());
  EXPECT_FALSE(tree->NameFieldAsked());
  EXPECT_TRUE(tree->EntityType().IsEmpty());
  EXPECT_TRUE(tree->CSupportAssetRepositoryItems::entityType.IsEmpty());
  EXPECT_TRUE(tree->CSupportAssetRelations::entityType.IsEmpty());
}

TEST(StubTreeConstructionTest, TheAssetPartsAreBuiltInOrderAndDestroyedInReverse) {
  g_events.clear();
  {
    kxtest::SeamGuard hook(&Global::SetAssetPartHook, &RecordEvent);
    RefPtr<CKxBaseField> made;
    ASSERT_EQ(ExtensibleTreeFieldStubData::CreateEmpty(nullptr, made), S_OK);
    EXPECT_EQ(g_events, (std::vector<Event>{{AssetPart::kAssets, kBuilt},
                                            {AssetPart::kRepositoryItems, kBuilt},
                                            {AssetPart::kRelations, kBuilt}}));
    g_events.clear();
  }
  EXPECT_EQ(g_events, (std::vector<Event>{{AssetPart::kRelations, kDestroyed},
                                          {AssetPart::kRepositoryItems, kDestroyed},
                                          {AssetPart::kAssets, kDestroyed}}));
}

TEST(StubTreeConstructionTest, MemoryRunningOutInAnAssetPartLeavesNoObject) {
  const struct {
    const char* name;
    AssetPart failing;
    std::vector<Event> events;
  } cases[] = {
      {"first part", AssetPart::kAssets, {{AssetPart::kAssets, kBuilt}}},
      {"second part",
       AssetPart::kRepositoryItems,
       {{AssetPart::kAssets, kBuilt}, {AssetPart::kRepositoryItems, kBuilt}, {AssetPart::kAssets, kDestroyed}}},
      {"third part",
       AssetPart::kRelations,
       {{AssetPart::kAssets, kBuilt},
        {AssetPart::kRepositoryItems, kBuilt},
        {AssetPart::kRelations, kBuilt},
        {AssetPart::kRepositoryItems, kDestroyed},
        {AssetPart::kAssets, kDestroyed}}},
  };
  Global::RegisterStubEntityDataCreators();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_failing = c.failing;
    const LONG locks = KxModuleLockCount();
    for (bool byName : {false, true}) {
      SCOPED_TRACE(byName ? "the named creator" : "CreateEmpty");
      g_events.clear();
      kxtest::SeamGuard hook(&Global::SetAssetPartHook, &FailWhileBuilding);
      RefPtr<CKxBaseField> made;
      const HRESULT hr = byName ? Global::CreateEntityData(&KxStubDefaultType(), u"KxBaseTreeFieldStub", made)
                                : ExtensibleTreeFieldStubData::CreateEmpty(nullptr, made);
      EXPECT_EQ(hr, E_OUTOFMEMORY);
      EXPECT_TRUE(made.IsNull());
      EXPECT_EQ(g_events, c.events);
      EXPECT_EQ(KxModuleLockCount(), locks) << "no object left holding the module";
    }
  }
  Global::RemoveStubEntityDataCreators();

  // Without the hook the same creation succeeds.
  RefPtr<CKxBaseField> made;
  EXPECT_EQ(ExtensibleTreeFieldStubData::CreateEmpty(nullptr, made), S_OK);
  EXPECT_FALSE(made.IsNull());
}

}  // namespace
}  // namespace stub_tree_construction_test
