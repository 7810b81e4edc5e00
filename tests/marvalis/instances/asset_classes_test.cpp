// The asset services on a child and a tree entity class made from their skeletons, composed as
// the child and tree stubs are: the three service interfaces answered by QueryInterface beside the
// levels' own, and a call reaching the recording worker with the class's main dual interface as
// the owner, its link and its bound data object's asset parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_classes.h"
#include "asset_worker_recorder.h"
#include "framework/entity_com_part.h"
#include "kx/codepage.h"
#include "kx/com/object.h"
#include "runtime/com/ref_ptr.h"
#include "support/marvalis/log_capture.h"
#include "support/seam_guard.h"

// Named apart: the rows' test files may be compiled together in one unit.
namespace asset_classes_test {
namespace {

using assettest::AssetStubData;
using assettest::RecordingWorkers;

// What one class gives the test: a new bound entity, its owner interface and its link.
struct Made {
  CComPtr<IUnknown> entity;
  IBaseField* owner = nullptr;
  const CRemApiLinkXPtr* link = nullptr;
  HRESULT hr = E_FAIL;  // of the creation, then of the binding
};

template <class C>
Made MakeBound(const RefPtr<CKxBaseField>& data) {
  Made made;
  CComPtr<C> object;
  made.hr = KxCreate<C>(&object);
  if (FAILED(made.hr)) return made;
  made.entity = object->GetUnknown();
  made.owner = static_cast<IBaseField*>(static_cast<IBaseFieldExMail*>(object.p));
  made.link = &object->Link();
  made.hr = Global::BindEntityData(made.entity, *made.link, data);
  if (FAILED(made.hr)) made.entity = nullptr;
  return made;
}

struct ClassRow {
  const char* name;
  Made (*make)(const RefPtr<CKxBaseField>& data);
};

const ClassRow kClasses[] = {{"child", &MakeBound<assettest::CAssetChild>},
                             {"tree", &MakeBound<assettest::CAssetTree>}};

template <class I>
CComPtr<I> Ask(IUnknown* object) {
  CComPtr<I> answer;
  EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer)), S_OK);
  return answer;
}

class AssetClassesTest : public ::testing::Test {
 protected:
  RecordingWorkers workers_;
  kxtest::SeamGuard<IAssetWorkers*> installed_{&Global::SetAssetWorkers, &workers_};
  kxtest::LogCapture log_;
};

TEST_F(AssetClassesTest, TheServicesAreAnsweredBesideTheLevelsInterfaces) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    Made made = row.make(RefPtr<CKxBaseField>(new AssetStubData));
    ASSERT_TRUE(made.entity) << std::hex << made.hr;
    EXPECT_TRUE(Ask<ISupportAssetsService>(made.entity));
    EXPECT_TRUE(Ask<ISupportAssetRepositoryItemsService>(made.entity));
    EXPECT_TRUE(Ask<ISupportAssetRelationsService>(made.entity));
    EXPECT_TRUE(Ask<IBaseField>(made.entity));
    EXPECT_TRUE(Ask<ISysTreeNode2>(made.entity));
  }
}

TEST_F(AssetClassesTest, GetUsingOnANewEntityPassesItsFlagOwnerIdTextAndTheTablesEntityType) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    AssetStubData* data = new AssetStubData;
    data->SetNumber(23);
    data->SetNewFlag(true);
    data->SetAssetEntityTypes(u"MYTREE");
    Made made = row.make(RefPtr<CKxBaseField>(data));
    ASSERT_TRUE(made.entity) << std::hex << made.hr;
    workers_.calls.clear();
    static_cast<void>(log_.Methods());

    IList* list = nullptr;
    EXPECT_EQ(Ask<ISupportAssetRelationsService>(made.entity)->GetUsing(&list), S_FALSE);

    ASSERT_EQ(workers_.calls.size(), 1u);
    const assettest::WorkerCall& call = workers_.calls[0];
    EXPECT_EQ(call.member, "GetUsing");
    EXPECT_EQ(call.partAddress, static_cast<CSupportAssetRelations*>(data));
    EXPECT_EQ(call.partType, u"MYTREE");
    EXPECT_FALSE(call.columnNull);
    EXPECT_EQ(call.columnLength, 0u);
    EXPECT_TRUE(call.isNew);
    EXPECT_EQ(call.out, &list);
    EXPECT_EQ(call.owner, made.owner);
    EXPECT_EQ(call.keyType, VT_BSTR);
    EXPECT_EQ(call.key, kxtest::Text(data->Ids().ExtensibleId()->ToString()));
    EXPECT_EQ(call.key.rfind(u"DOMAIN:", 0), 0u) << KxToUtf8(call.key);
    EXPECT_EQ(log_.Methods(), std::vector<std::u16string>{u"GetUsing"});
  }
}

TEST_F(AssetClassesTest, TheUserAssetFactoryGetsTheEntitysOwnLink) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    Made made = row.make(RefPtr<CKxBaseField>(new AssetStubData));
    ASSERT_TRUE(made.entity) << std::hex << made.hr;
    workers_.calls.clear();
    IDispatch* factory = nullptr;
    EXPECT_EQ(Ask<ISupportAssetsService>(made.entity)->GetUserAssetFactory(&factory), S_FALSE);
    ASSERT_EQ(workers_.calls.size(), 1u);
    EXPECT_EQ(workers_.calls[0].link, made.link);
    EXPECT_EQ(workers_.calls[0].owner, made.owner);
  }
}

}  // namespace
}  // namespace asset_classes_test
