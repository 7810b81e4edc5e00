// The asset services of the stub entities with a recording asset worker: a small entity COM class
// and data class of the tests stand for the child and tree stubs (they compose the asset parts and
// the COM-side template as the stubs do). Per service member: the worker it reaches, the part it
// hands over with that part's entity type, the entity's id text as VT_BSTR, the new-entity flag,
// the owner, the link and the member's own arguments, its answer returned unchanged and its log
// record; without a worker E_NOTIMPL "Asset services are not available.". ContainsUsedBy of the
// tree stub factory passes its table as both asset types.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "asset_classes.h"
#include "asset_worker_recorder.h"
#include "framework/kx_base_field.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "instances/assets/asset_workers.h"
#include "instances/assets/contains_asset_relations.h"
#include "instances/assets/stub_asset_parts.h"
#include "instances/assets/stub_asset_services.h"
#include "instances/stub_rows.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/log_capture.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

// Named apart: the rows' test files may be compiled together in one unit.
namespace asset_services_test {
namespace {

constexpr const char16_t* kNotAvailable = u"Asset services are not available.";

using assettest::PartKind;
using assettest::RecordingWorkers;
using assettest::WorkerCall;

// ---- the test's stand-ins for a stub data class and a stub COM class ----

using assettest::TreeType;
using AssetDataDouble = assettest::AssetStubData;

// A data object without the asset parts.
class PlainDataDouble final : public CKxBaseField {
 public:
  // It has the same entity type as the data with asset parts, so the missing parts are the only
  // difference a service can notice.
  PlainDataDouble() : CKxBaseField(&TreeType()) {}
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
};

// The entity COM object: IBaseField stands for the stub's main dual interface.
class AssetEntityDouble
    : public kxtest::FakeRoot,
      public KxStubAssetServices<AssetEntityDouble, IBaseField,
                                 KxBases<KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>>, ISupportAssetsService,
                                         ISupportAssetRepositoryItemsService, ISupportAssetRelationsService>> {
 public:
  BEGIN_COM_MAP(AssetEntityDouble)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportAssetsService)
  COM_INTERFACE_ENTRY(ISupportAssetRepositoryItemsService)
  COM_INTERFACE_ENTRY(ISupportAssetRelationsService)
  END_COM_MAP()

  void FinalRelease() {
    // The data object is told of the release while it is still whole; the unique_ptr destroys it
    // only later, with the entity. An entity that was never bound has no data here.
    if (data_) data_->BeginLastRelease();
  }
  // Creates the data object, ties it to this entity's unknown and keeps it in data_. The returned
  // reference does not own it: it is valid only while the entity lives and until another Bind
  // replaces the data.
  template <class TData>
  TData& Bind() {
    auto data = std::make_unique<TData>();
    TData& bound = *data;
    data->SetControllingUnknown(GetUnknown());
    data_ = std::move(data);
    return bound;
  }

  // Null until Bind has run, which the test of an unbound entity relies on.
  CKxBaseField* Data() const { return data_.get(); }
  // Returned by reference, so that a test can compare the address the worker received with this
  // very member and not with a copy.
  const CRemApiLinkXPtr& Link() const { return link_; }
  // The tests compare this pointer with the owner the worker received. The class has several
  // interface bases, so it must be the IBaseField one.
  IBaseField* Owner() { return static_cast<IBaseField*>(this); }

 private:
  std::unique_ptr<CKxBaseField> data_;
  CRemApiLinkXPtr link_;
};

// ---- the service members as a table ----

struct Outputs {
  IDispatch* factory = nullptr;
  IList* list = nullptr;
  BSTR info = nullptr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  // The only input among the outputs: the condition that the Download row sends. It lives here
  // because the calls in the table get nothing but the entity and this struct.
  CComBSTR condition{u"USER_ASSETS_ONLY"};
};

struct Member {
  const char* name;
  // Calls the service member with its target in Outputs. The rows use lambdas without captures,
  // which convert to plain function pointers.
  HRESULT (*call)(AssetEntityDouble& entity, Outputs& out);
  // Gives the address of the field that the call passes as its target. The test compares it with
  // the address the worker saw, which proves that the caller's pointer is handed through and not
  // replaced by a local one.
  const void* (*out)(Outputs& out);
  PartKind part;
  bool owner;   // the worker takes the owner
  bool link;    // the worker takes the link
  bool column;  // the worker takes the (empty) dependencies column
  bool flag;    // the worker takes the new-entity flag
};

// One row per service member. The four flags at the end of a row are owner, link, column and flag
// in that order, so GetUsing with true, false, true, true takes everything but the link. The order
// of the rows matters too: a test below picks GetUsing as row 4.
const Member kMembers[] = {
    {"GetUserAssetFactory",
     [](AssetEntityDouble& e, Outputs& o) { return static_cast<ISupportAssetsService&>(e).GetUserAssetFactory(&o.factory); },
     [](Outputs& o) -> const void* { return &o.factory; }, PartKind::kAssets, true, true, false, true},
    {"GetAssetRepositoryItemFactory",
     [](AssetEntityDouble& e, Outputs& o) {
       return static_cast<ISupportAssetRepositoryItemsService&>(e).GetAssetRepositoryItemFactory(&o.factory);
     },
     [](Outputs& o) -> const void* { return &o.factory; }, PartKind::kRepositoryItems, false, true, false, true},
    {"GetAssetRelationFactory",
     [](AssetEntityDouble& e, Outputs& o) {
       return static_cast<ISupportAssetRelationsService&>(e).GetAssetRelationFactory(&o.factory);
     },
     [](Outputs& o) -> const void* { return &o.factory; }, PartKind::kRelations, false, true, false, true},
    {"Download",
     [](AssetEntityDouble& e, Outputs& o) {
       return static_cast<ISupportAssetRelationsService&>(e).Download(o.condition, 6, &o.info);
     },
     [](Outputs& o) -> const void* { return &o.info; }, PartKind::kRelations, false, true, false, false},
    {"GetUsing",
     [](AssetEntityDouble& e, Outputs& o) { return static_cast<ISupportAssetRelationsService&>(e).GetUsing(&o.list); },
     [](Outputs& o) -> const void* { return &o.list; }, PartKind::kRelations, true, false, true, true},
    {"GetUsedBy",
     [](AssetEntityDouble& e, Outputs& o) { return static_cast<ISupportAssetRelationsService&>(e).GetUsedBy(&o.list); },
     [](Outputs& o) -> const void* { return &o.list; }, PartKind::kRelations, true, false, true, true},
    {"ContainsBrokenRelation",
     [](AssetEntityDouble& e, Outputs& o) {
       return static_cast<ISupportAssetRelationsService&>(e).ContainsBrokenRelation(&o.flag);
     },
     [](Outputs& o) -> const void* { return &o.flag; }, PartKind::kRelations, true, true, true, true},
};

// Gives the address of the base part that a member should hand over. The parts are separate bases
// of one object and can lie at different addresses, so the cast to the right base must come before
// the conversion to void; the address of the data object itself would not do for all of them.
const void* PartOf(AssetDataDouble& data, PartKind kind) {
  switch (kind) {
    case PartKind::kAssets:
      return static_cast<CSupportAssets*>(&data);
    case PartKind::kRepositoryItems:
      return static_cast<CSupportAssetRepositoryItems*>(&data);
    case PartKind::kRelations:
      return static_cast<CSupportAssetRelations*>(&data);
    // No row of the member table uses this kind; it belongs to the factory's ContainsUsedBy, whose
    // part is not in the entity's data.
    case PartKind::kContains:
      break;
  }
  return nullptr;
}

// The log records of a member that failed with published error information: the error's own
// record (named after its source, none here) while the member's record is open, then the member's
// record when it closes.
std::vector<std::u16string> Failed(const std::u16string& member) { return {u"", member}; }

class AssetServicesTest : public ::testing::Test {
 protected:
  RecordingWorkers workers_;
  // Declared after workers_ and so destroyed before it: the recorder outlives the guard that
  // installed it.
  kxtest::SeamGuard<IAssetWorkers*> installed_{&Global::SetAssetWorkers, &workers_};
  kxtest::LogCapture log_;
};

// ---- the data side ----

TEST_F(AssetServicesTest, ANewDataObjectsPartsHaveNoEntityTypeUntilSetThenAllThreeCarryTheTable) {
  AssetDataDouble data;
  EXPECT_TRUE(data.EntityType().IsEmpty());
  // Two of the parts have a member called entityType, so the base has to be named to choose one.
  EXPECT_TRUE(data.CSupportAssetRepositoryItems::entityType.IsEmpty());
  EXPECT_TRUE(data.CSupportAssetRelations::entityType.IsEmpty());

  data.SetAssetEntityTypes(u"MYTREE");
  EXPECT_EQ(kxtest::Text(data.EntityType()), u"MYTREE");
  EXPECT_EQ(kxtest::Text(data.CSupportAssetRepositoryItems::entityType), u"MYTREE");
  EXPECT_EQ(kxtest::Text(data.CSupportAssetRelations::entityType), u"MYTREE");
  // No COM object owns this data, so the test makes the call that AssetEntityDouble makes in
  // FinalRelease.
  data.BeginLastRelease();
}

// ---- the COM side, member by member ----

TEST_F(AssetServicesTest, EachMemberHandsItsPartTheEntitysIdAndFlagOwnerLinkAndArgumentsToTheWorker) {
  // Two flag states times seven members give 14 rounds, each with a new entity, so nothing set in
  // one round can carry over to the next.
  for (const bool isNew : {false, true}) {
    for (const Member& member : kMembers) {
      SCOPED_TRACE(std::string(member.name) + (isNew ? " new" : " posted"));
      CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
      AssetDataDouble& data = entity->Bind<AssetDataDouble>();
      data.SetNumber(17);
      data.SetNewFlag(isNew);
      data.SetAssetEntityTypes(u"MYTREE");
      // The expected text is taken from the data's own id, so the test does not fix the whole
      // format; the checks on the key below fix only its start and its number.
      const std::u16string idText = kxtest::Text(data.Ids().ExtensibleId()->ToString());
      workers_.calls.clear();
      // Reading the log also empties it. Dropping what the setup wrote lets the check at the end
      // of the round expect exactly one record.
      static_cast<void>(log_.Methods());

      Outputs out;
      EXPECT_EQ(member.call(*entity, out), S_FALSE);  // the worker's answer, unchanged

      ASSERT_EQ(workers_.calls.size(), 1u);
      const WorkerCall& call = workers_.calls[0];
      EXPECT_EQ(call.member, member.name);
      // Compared as an address: the worker must get the part inside the bound data, not a copy of
      // it with the same type text.
      EXPECT_EQ(call.partAddress, PartOf(data, member.part));
      EXPECT_EQ(call.partType, u"MYTREE");
      EXPECT_EQ(call.keyType, VT_BSTR);
      EXPECT_EQ(call.key, idText);
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(call.key.rfind(u"DOMAIN:", 0), 0u) << KxToUtf8(call.key);
      EXPECT_NE(call.key.find(u"ID:17"), std::u16string::npos) << KxToUtf8(call.key);
      // Download has no new-entity flag to pass, so its row leaves this check out.
      if (member.flag) { EXPECT_EQ(call.isNew, isNew); }
      EXPECT_EQ(call.out, member.out(out));
      // A member that does not pass an owner must leave the recorded one null, so an argument
      // given without need fails as well. The link is checked in the same way.
      EXPECT_EQ(call.owner, member.owner ? entity->Owner() : nullptr);
      EXPECT_EQ(call.link, member.link ? &entity->Link() : nullptr);
      if (member.column) {
        EXPECT_FALSE(call.columnNull);  // a zero-length text, not a null one
        EXPECT_EQ(call.columnLength, 0u);
      }
      // One record named after the member and no error record, since S_FALSE is a success code.
      EXPECT_EQ(log_.Methods(), std::vector<std::u16string>{KxFromUtf8(member.name)});
      data.SetNewFlag(false);
    }
  }
}

TEST_F(AssetServicesTest, DownloadPassesItsThreeArgumentsAndNoTarget) {
  CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
  entity->Bind<AssetDataDouble>().SetNumber(3);
  BSTR info = nullptr;
  CComBSTR condition(u"USER_ASSETS_ONLY");
  // The mask 12 differs from the 6 in the member table, so a fixed value in the service could not
  // satisfy both tests.
  EXPECT_EQ(static_cast<ISupportAssetRelationsService&>(*entity).Download(condition, 12, &info), S_FALSE);
  ASSERT_EQ(workers_.calls.size(), 1u);
  EXPECT_EQ(workers_.calls[0].condition, u"USER_ASSETS_ONLY");
  EXPECT_EQ(workers_.calls[0].filterMask, 12);
  EXPECT_EQ(workers_.calls[0].out, &info);
  EXPECT_EQ(workers_.calls[0].target, nullptr);
}

TEST_F(AssetServicesTest, BeforeTheTypesAreSetTheEmptyEntityTypeIsPassedAndTheWorkersAnswerReturned) {
  CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
  // SetAssetEntityTypes is left out on purpose, so the parts still have their empty type.
  entity->Bind<AssetDataDouble>().SetNumber(4);
  workers_.answer = E_INVALIDARG;
  workers_.errorText = u"The entity type is missing.";
  IDispatch* factory = nullptr;
  EXPECT_EQ(static_cast<ISupportAssetRelationsService&>(*entity).GetAssetRelationFactory(&factory), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity type is missing.");
  ASSERT_EQ(workers_.calls.size(), 1u);
  // The service does not check the type itself: the call still reaches the worker, and the refusal
  // is the worker's answer.
  EXPECT_EQ(workers_.calls[0].partType, u"");
  EXPECT_EQ(log_.Methods(), Failed(u"GetAssetRelationFactory"));
}

TEST_F(AssetServicesTest, AnEntityWithoutExtensibleIdPassesAnEmptyText) {
  CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
  // Without SetNumber the data has no extensible id, which the service must cope with.
  entity->Bind<AssetDataDouble>();
  IList* list = nullptr;
  EXPECT_EQ(static_cast<ISupportAssetRelationsService&>(*entity).GetUsedBy(&list), S_FALSE);
  ASSERT_EQ(workers_.calls.size(), 1u);
  // The key keeps its type and is merely empty, so a worker can read it as text in either case.
  EXPECT_EQ(workers_.calls[0].keyType, VT_BSTR);
  EXPECT_EQ(workers_.calls[0].key, u"");
}

TEST_F(AssetServicesTest, WithoutWorkersEveryMemberAnswersNotAvailableAndClosesItsLogRecord) {
  // Replaces the fixture's recorder for this test only. It is a local, so it goes before the
  // fixture's own guard does.
  kxtest::SeamGuard<IAssetWorkers*> none(&Global::SetAssetWorkers, nullptr);
  for (const Member& member : kMembers) {
    SCOPED_TRACE(member.name);
    CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
    entity->Bind<AssetDataDouble>().SetNumber(8);
    static_cast<void>(log_.Methods());
    Outputs out;
    EXPECT_EQ(member.call(*entity, out), E_NOTIMPL);
    EXPECT_EQ(kxtest::TakeErrorDescription(), kNotAvailable);
    // The failure publishes error information, so the error's unnamed record comes first and the
    // member's own record follows when it closes.
    EXPECT_EQ(log_.Methods(), Failed(KxFromUtf8(member.name)));
  }
  // The recorder still exists but is not installed, so a call in its list would mean that a
  // service had kept an old pointer.
  EXPECT_TRUE(workers_.calls.empty());
}

TEST_F(AssetServicesTest, AWorkersFailureAndItsErrorInformationReachTheCallerUnchanged) {
  for (const Member& member : kMembers) {
    SCOPED_TRACE(member.name);
    CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
    entity->Bind<AssetDataDouble>().SetNumber(9);
    // Answer and error text are set together, because the caller must get both: the HRESULT as the
    // return value and the text through the error information.
    workers_.answer = E_ACCESSDENIED;
    workers_.errorText = u"Refused by the server.";
    static_cast<void>(log_.Methods());
    Outputs out;
    EXPECT_EQ(member.call(*entity, out), E_ACCESSDENIED);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Refused by the server.");
    EXPECT_EQ(log_.Methods(), Failed(KxFromUtf8(member.name)));
  }
}

TEST_F(AssetServicesTest, AnExceptionOfTheWorkerBecomesItsHresultAndTheLogRecordIsClosed) {
  for (const Member& member : kMembers) {
    SCOPED_TRACE(member.name);
    CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
    entity->Bind<AssetDataDouble>().SetNumber(10);
    // Makes the recorder throw instead of answering. An exception must not cross a COM interface,
    // so the service has to turn it into an HRESULT, here E_OUTOFMEMORY with its description.
    workers_.throws = true;
    static_cast<void>(log_.Methods());
    Outputs out;
    EXPECT_EQ(member.call(*entity, out), E_OUTOFMEMORY);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Out of memory.");
    const std::vector<std::u16string> records = log_.Methods();
    // Has to stop the test if it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    // Only the last record is checked: the member's record must close after whatever the exception
    // logged.
    EXPECT_EQ(records.back(), KxFromUtf8(member.name));
  }
}

TEST_F(AssetServicesTest, AnEntityWithoutAssetDataAnswersUnexpectedWithoutCallingTheWorker) {
  // In the first round Data() is null, in the second it is an object without the asset parts. Both
  // must end in the same error.
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "data without asset parts" : "not bound");
    CComPtr<AssetEntityDouble> entity = kxtest::MakeFake<AssetEntityDouble>();
    if (bound) entity->Bind<PlainDataDouble>();
    Outputs out;
    // Row 4, counted from 0, is GetUsing. It stands here for the members that need a part of the
    // data.
    EXPECT_EQ(kMembers[4].call(*entity, out), E_UNEXPECTED);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity has no asset data bound to it.");
  }
  EXPECT_TRUE(workers_.calls.empty());
}

// ---- the tree stub factory ----

TEST_F(AssetServicesTest, ContainsUsedByOfTheTreeStubFactoryPassesItsTableAsBothAssetTypes) {
  CComPtr<KxBaseTreeFactoryStub> factory;
  ASSERT_EQ(KxCreate<KxBaseTreeFactoryStub>(&factory), S_OK);
  // Both types are empty before Init, so the values found after the call can only have come from
  // it.
  EXPECT_TRUE(factory->AssetRelationsPart().ContainerType().IsEmpty());
  EXPECT_TRUE(factory->AssetRelationsPart().ContainedType().IsEmpty());
  ASSERT_EQ(factory->Init(5205, u"MYTREE"), S_OK);

  CComPtr<IContainsSupportAssetRelationsService> service;
  // Asked for through QueryInterface and not called on the class, so the test also covers that the
  // factory offers this interface to its clients.
  ASSERT_EQ(factory->GetUnknown()->QueryInterface(KxIidOf<IContainsSupportAssetRelationsService>(),
                                                  reinterpret_cast<void**>(&service)),
            S_OK);
  VARIANT ids;
  VariantInit(&ids);
  // A plain number is enough, because the ids are passed on as they came: the worker must see
  // VT_I4 and 41, not a converted text.
  ids.vt = VT_I4;
  ids.lVal = 41;
  VARIANT_BOOL result = VARIANT_TRUE;
  static_cast<void>(log_.Methods());
  EXPECT_EQ(service->ContainsUsedBy(ids, &result), S_FALSE);

  ASSERT_EQ(workers_.calls.size(), 1u);
  const WorkerCall& call = workers_.calls[0];
  EXPECT_EQ(call.member, "ContainsUsedBy");
  // The first type comes from the part and the second is recorded apart from it. Both are the
  // table given to Init, as a tree factory has only one table to name.
  EXPECT_EQ(call.partType, u"MYTREE");
  EXPECT_EQ(call.containedType, u"MYTREE");
  EXPECT_EQ(call.idsType, VT_I4);
  EXPECT_EQ(call.ids, 41);
  EXPECT_EQ(call.out, &result);
  EXPECT_EQ(call.link, &factory->Link());
  EXPECT_EQ(kxtest::Text(factory->AssetRelationsPart().ContainerType()), u"MYTREE");
  EXPECT_EQ(kxtest::Text(factory->AssetRelationsPart().ContainedType()), u"MYTREE");
  EXPECT_EQ(log_.Methods(), std::vector<std::u16string>{u"ContainsUsedBy"});
}

TEST_F(AssetServicesTest, ContainsUsedByWithoutWorkersAnswersNotAvailable) {
  kxtest::SeamGuard<IAssetWorkers*> none(&Global::SetAssetWorkers, nullptr);
  CComPtr<KxBaseTreeFactoryStub> factory;
  ASSERT_EQ(KxCreate<KxBaseTreeFactoryStub>(&factory), S_OK);
  ASSERT_EQ(factory->Init(5205, u"MYTREE"), S_OK);
  VARIANT ids;
  // An empty variant will do, since no worker is there to read the ids.
  VariantInit(&ids);
  VARIANT_BOOL result = VARIANT_FALSE;
  EXPECT_EQ(factory->ContainsUsedBy(ids, &result), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), kNotAvailable);
  // The log was not emptied after the setup, so this also shows that creating the factory and Init
  // left no record.
  EXPECT_EQ(log_.Methods(), Failed(u"ContainsUsedBy"));
}

TEST_F(AssetServicesTest, TheWorkersAreInstalledOneAtATimeAndSettingGivesThePreviousBack) {
  RecordingWorkers other;
  IAssetWorkers* before = Global::SetAssetWorkers(&other);
  EXPECT_EQ(before, &workers_);
  // Puts the recorder of the fixture back before other goes out of scope; otherwise the installed
  // pointer would outlive its object. The returned value shows that other was the one in place
  // until then.
  EXPECT_EQ(Global::SetAssetWorkers(before), &other);
}

}  // namespace
}  // namespace asset_services_test
