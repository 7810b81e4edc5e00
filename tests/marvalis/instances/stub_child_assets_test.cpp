// The asset services of the child and tree stub entities over their real data objects, with the
// recording asset worker: what the worker receives from a bound stub (the empty dependencies text,
// the new-entity flag, the owner, the entity's id text) and the entity type the initialisation
// gives the three asset parts.
#include <gtest/gtest.h>

#include <string>

#include "asset_worker_recorder.h"
#include "instances/stub_entities.h"
#include "kx/codepage.h"
#include "stub_data_fixture.h"
#include "support/seam_guard.h"

// Named apart: the test files of the target may be compiled together in one unit.
namespace stub_child_assets_test {
namespace {

using namespace stubtest;
using assettest::PartKind;
using assettest::RecordingWorkers;
using assettest::WorkerCall;

// Checks how bound stub entities pass asset calls on to the installed worker. A test makes a data
// object, binds an entity to it, queries the entity for a service interface and calls it; the
// recording worker answers S_FALSE and keeps the arguments for comparison. The recorder is shared
// by all calls of a test, so its list is cleared before each call that expects exactly one entry.
// The recorder is declared before the guard that installs it, so the guard is destroyed first and
// the global does not outlive its target.
class StubAssetsTest : public StubDataTest {
 protected:
  // A factory type of the tree stub's own table, served by the fixture's extension.
  static const CObjectTypeInfo* TreeType() {
    // Function-local and static, so the pointer handed to the data objects stays valid for the
    // rest of the run.
    static const CObjectTypeInfo type(kCode, u"MYTREE", u"", 30, 3, GUID_NULL, u"MT_ID", u"", 0, u"", false);
    return &type;
  }

  RecordingWorkers workers_;
  kxtest::SeamGuard<IAssetWorkers*> installed_{&Global::SetAssetWorkers, &workers_};
};

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  // A text shorter than the prefix compares unequal and gives false; position 0 is valid even for
  // an empty text.
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(StubAssetsTest, GetUsingOfAChildStubPassesTheEmptyTextItsNewFlagItselfAndItsIdText) {
  for (bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "new entity" : "stored entity");
    workers_.calls.clear();
    auto& data = Made<ExtensibleChildFieldStubData>(isNew);
    CComPtr<IUnknown> entity = Bound<KxChildFieldStub>(data);
    ASSERT_NE(entity, nullptr);
    CComPtr<IChildFieldStub> owner;
    // The owner is fetched through the entity's own interface, to be compared by address with the
    // one the worker was given.
    ASSERT_EQ(entity->QueryInterface(KxIidOf<IChildFieldStub>(), reinterpret_cast<void**>(&owner)), S_OK);
    CComPtr<ISupportAssetRelationsService> relations;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<ISupportAssetRelationsService>(), reinterpret_cast<void**>(&relations)),
              S_OK);
    IList* list = nullptr;
    EXPECT_EQ(relations->GetUsing(&list), S_FALSE) << "the worker's answer";

    ASSERT_EQ(workers_.calls.size(), 1u);
    const WorkerCall& call = workers_.calls[0];
    EXPECT_EQ(call.member, "GetUsing");
    // A base class part can lie at another address than the whole object, so the data object is
    // converted to the part before the addresses are compared as void pointers.
    EXPECT_EQ(call.partAddress, static_cast<const void*>(static_cast<CSupportAssetRelations*>(&data)));
    EXPECT_FALSE(call.columnNull) << "a zero-length text, not a null one";
    EXPECT_EQ(call.columnLength, 0u);
    EXPECT_EQ(call.isNew, isNew);
    EXPECT_EQ(call.owner, static_cast<IBaseField*>(owner.p)) << "the entity's main dual interface";
    EXPECT_EQ(call.out, static_cast<const void*>(&list));
    EXPECT_EQ(call.keyType, VT_BSTR);
    EXPECT_TRUE(StartsWith(call.key, u"DOMAIN:")) << KxToUtf8(call.key);
    EXPECT_EQ(call.partType, u"BUG");
  }
}

struct FactoryMember {
  const char* name;
  PartKind part;
  HRESULT (*call)(IUnknown* entity, IDispatch** factory);
};

// With the member as a template argument, each instance is a plain function of one signature, so
// three unrelated interfaces fit in one table. A failed query is returned as it is and then misses
// the expected S_FALSE.
template <class I, HRESULT (I::*Member)(IDispatch**)>
HRESULT Ask(IUnknown* entity, IDispatch** factory) {
  CComPtr<I> service;
  const HRESULT hr = entity->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&service));
  if (FAILED(hr)) return hr;
  return (service.p->*Member)(factory);
}

const FactoryMember kFactoryMembers[] = {
    {"GetUserAssetFactory", PartKind::kAssets,
     &Ask<ISupportAssetsService, &ISupportAssetsService::GetUserAssetFactory>},
    {"GetAssetRepositoryItemFactory", PartKind::kRepositoryItems,
     &Ask<ISupportAssetRepositoryItemsService, &ISupportAssetRepositoryItemsService::GetAssetRepositoryItemFactory>},
    {"GetAssetRelationFactory", PartKind::kRelations,
     &Ask<ISupportAssetRelationsService, &ISupportAssetRelationsService::GetAssetRelationFactory>},
};

// Gives the address of the part that should have made the call. The three parts are separate bases
// of one object, so a call forwarded from the wrong part shows up as a different address.
const void* PartOf(ExtensibleTreeFieldStubData& data, PartKind kind) {
  switch (kind) {
    case PartKind::kAssets:
      return static_cast<CSupportAssets*>(&data);
    case PartKind::kRepositoryItems:
      return static_cast<CSupportAssetRepositoryItems*>(&data);
    default:
      return static_cast<CSupportAssetRelations*>(&data);
  }
}

TEST_F(StubAssetsTest, ATreeStubsThreePartsCarryItsTableOnlyOnceInitialised) {
  for (bool initialised : {false, true}) {
    SCOPED_TRACE(initialised ? "initialised" : "not initialised");
    // The table is passed to the constructor in both passes, yet the parts report it only after
    // Initialize; before that their type text is empty.
    auto& data = Make<ExtensibleTreeFieldStubData>(TreeType());
    if (initialised) {
      EXPECT_EQ(data.Initialize(ServerLink(), false, false, false, _variant_t(7L)), S_OK);
    }
    CComPtr<IUnknown> entity = Bound<KxTreeFieldStub>(data);
    ASSERT_NE(entity, nullptr);
    for (const FactoryMember& m : kFactoryMembers) {
      SCOPED_TRACE(m.name);
      workers_.calls.clear();
      IDispatch* factory = nullptr;
      // The worker is reached in both passes: a missing initialisation changes the type it sees,
      // not whether it is called.
      EXPECT_EQ(m.call(entity, &factory), S_FALSE) << "the worker's answer";
      ASSERT_EQ(workers_.calls.size(), 1u);
      const WorkerCall& call = workers_.calls[0];
      EXPECT_EQ(call.member, m.name);
      EXPECT_EQ(call.part, m.part);
      EXPECT_EQ(call.partAddress, PartOf(data, m.part));
      EXPECT_EQ(call.partType, initialised ? u"MYTREE" : u"");
      EXPECT_EQ(call.out, static_cast<const void*>(&factory));
    }
  }
}

}  // namespace
}  // namespace stub_child_assets_test
