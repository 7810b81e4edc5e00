// The stored results' rows: the result factory and entity as composed (table, type code,
// interfaces, late-bound order, error information), the result's progress connection point over
// the Global Interface Table, and over the logged-in link the result and deleted-asset factories'
// requests, the result factory's owner-type permission checks and its item data.
#include "instances/result_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "framework/entity_data_creators.h"
#include "instances/simple_key_rows.h"
#include "kx/com/combstr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/module_lock.h"
#include "metadata/builtin_object_types.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "simple_key_entity.h"
#include "support/bounded_worker.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

using kxtest::NamedIid;

// Checks the result factory and the result entity at three levels. The plain tests make objects
// without a link and compare their interfaces, late-bound order and lock count. ResultProgressTest
// advises sinks on a result's connection point and fires events from a worker thread, recording
// each call under a lock. ResultRowsLinkTest installs the module's factory classes on a logged-in
// link, scripts the server and the permission answers, and reads back the requests; its TearDown
// undoes those installs in a fixed order, so tests there should leave clean-up to it.
const std::vector<NamedIid>& ResultFactoryCandidates() {
  static const std::vector<NamedIid> list =
      rowtest::Joined({KX_NAMED_IID(IResultFactory)}, rowtest::FactoryLevelCandidates());
  return list;
}

// Interfaces to probe on a result. The list is wider than the expected answers on purpose of
// comparison: IMarshal and IStringRepresentation, for instance, are candidates that the test below
// does not list as answered.
const std::vector<NamedIid>& ResultCandidates() {
  static const std::vector<NamedIid> list = {
      KX_NAMED_IID(IResult),           KX_NAMED_IID(IResultStorage),        KX_NAMED_IID(IAuditable),
      KX_NAMED_IID(IAsyncResultStorage), KX_NAMED_IID(IKxProgressNotify),   KX_NAMED_IID(IConnectionPointContainer),
      KX_NAMED_IID(IAsyncResultInternal), KX_NAMED_IID(ISupportCompression), KX_NAMED_IID(IObjectLockingSupport),
      KX_NAMED_IID(IBaseFieldEx),      KX_NAMED_IID(IBaseField),            KX_NAMED_IID(IBaseField2),
      KX_NAMED_IID(IBaseField3),       KX_NAMED_IID(IBaseField4),           KX_NAMED_IID(_IBaseField),
      KX_NAMED_IID(IDispatch),         KX_NAMED_IID(ISupportErrorInfo),     KX_NAMED_IID(IOwnedInternal),
      KX_NAMED_IID(_IBaseFieldInternal), KX_NAMED_IID(_IBaseFieldInternal2), KX_NAMED_IID(IObjectLockingSupport2),
      KX_NAMED_IID(IBaseFieldExMail),  KX_NAMED_IID(IMarshal),              KX_NAMED_IID(IStringRepresentation),
  };
  return list;
}

TEST(ResultRowsTest, TheResultFactoryHoldsItsRowsTableAndTypeCodeBeforeBinding) {
  CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(KxFactoryClass::kResult);
  ASSERT_TRUE(made) << "the module's list of built factory classes makes CResultFactory";
  EXPECT_TRUE(rowtest::IsA<CResultFactory>(made));
  // The last argument is the owner text expected before binding, "-1" for this factory.
  rowtest::ExpectUnboundFactory(made, 76, u"RESULTS", u"-1");
  rowtest::ExpectClassRow(Global::FactorySlotRow(KxFactoryClass::kResult), 76, u"RESULTS");
  EXPECT_EQ(std::u16string(Global::FactorySlotRow(KxFactoryClass::kResult)->className), u"CResultFactory");
  // Stays null if no registered type has code 76, and the assertion after the loop then stops the
  // test before the pointer is used.
  const BuiltinObjectTypeRow* type = nullptr;
  for (const BuiltinObjectTypeRow& candidate : Global::BuiltinObjectTypes())
    if (candidate.code == 76) type = &candidate;
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->clsid == CResult::GetObjectCLSID()) << "the registry's class of the type is the result";
}

// No copy and paste, ancestors, IBaseFactoryEx nor IBaseFactoryInternal2, as the deleted-asset
// factory; ISupportCopyPaste4 stays registered for late binding.
TEST(ResultRowsTest, TheResultFactoryAnswersItsSetRegistersInItsOrderAndListsItsErrorInformation) {
  CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(KxFactoryClass::kResult);
  ASSERT_TRUE(made);
  // The two expected lists are independent. IBaseFactoryEx supports error information here without
  // being among the answered interfaces, while IDispatch is answered without being in the error
  // list.
  rowtest::ExpectAnswersAndErrorInfo(
      made, ResultFactoryCandidates(),
      {"IResultFactory", "IBaseFactory", "IBaseFactory2", "IBaseFactory3", "IDispatch", "_IBaseFactory",
       "ISupportErrorInfo"},
      {"IResultFactory", "IBaseFactoryEx", "IBaseFactory", "IBaseFactory2", "IBaseFactory3", "ISupportCopyPaste",
       "ISupportCopyPaste2", "ISupportCopyPaste3", "_IBaseFactory", "IMailableFactory", "_IFactorySupportBatchLock"});
  // Late binding is a third list of its own: ISupportEntitySubtypes has a place in it although the
  // answered set above leaves it out.
  EXPECT_EQ(kxtest::LateBoundOrder<CResultFactory>(ResultFactoryCandidates()),
            (std::vector<std::string>{"IResultFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"}));
  rowtest::ExpectFactoryNamePositions(made);
  rowtest::ExpectItemIsDispidZero(made);
}

TEST(ResultRowsTest, TheResultAnswersItsSetRegistersInItsOrderAndListsItsErrorInformation) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CResult>();
  ASSERT_TRUE(made);
  rowtest::ExpectAnswersAndErrorInfo(
      made, ResultCandidates(),
      {"IResult", "IResultStorage", "IAuditable", "IAsyncResultStorage", "IKxProgressNotify",
       "IConnectionPointContainer", "IAsyncResultInternal", "ISupportCompression", "IObjectLockingSupport",
       "IBaseFieldEx", "IBaseField", "IBaseField2", "IBaseField3", "IBaseField4", "_IBaseField", "IDispatch",
       "ISupportErrorInfo", "IOwnedInternal"},
      {"IResult", "IObjectLockingSupport", "IBaseFieldEx", "IBaseField", "IBaseField2", "IBaseField3", "_IBaseField",
       "IStringRepresentation"});
  // Only seven interfaces take part in late binding, and their order sets the positions checked
  // next. Adding or moving one shifts the positions after it.
  EXPECT_EQ(kxtest::LateBoundOrder<CResult>(ResultCandidates()),
            (std::vector<std::string>{"IResult", "IBaseField2", "IBaseField3", "IBaseField4", "IResultStorage",
                                      "IAuditable", "IAsyncResultStorage"}));
  // Positions count from zero in the order above: Field resolves at 0, the place of IResult, and
  // AuditRecordFactory at 5, the place of IAuditable. A name that does not resolve gives -1.
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"Field"), 0);
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"AuditRecordFactory"), 5);
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"Owner"), -1) << "IOwnedInternal by QueryInterface only";
}

TEST(ResultRowsTest, MakingAndReleasingTheResultRowsLeavesTheModuleLockAsItWas) {
  // Taken as a starting value and not assumed to be zero, since other objects in the process may
  // hold the module.
  const LONG before = KxModuleLockCount();
  {
    CComPtr<IUnknown> factory = rowtest::MakeBuiltFactory(KxFactoryClass::kResult);
    CComPtr<IUnknown> result = kxtest::MakeClassObject<CResult>();
    EXPECT_TRUE(factory && result);
    // Shows that living objects do raise the count; without it, the final comparison would also
    // pass if nothing were ever counted.
    EXPECT_GT(KxModuleLockCount(), before);
  }
  // The inner scope has ended, so both smart pointers have released their objects by now.
  EXPECT_EQ(KxModuleLockCount(), before);
}

// The transport's notifications reach a result only while a queued operation runs, which comes
// with the stored results.
TEST(ResultRowsTest, TheResultsProgressNotificationsAreNotAvailableYet) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CResult>();
  ASSERT_TRUE(made);
  CComPtr<IKxProgressNotify> notify;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxProgressNotify>(), reinterpret_cast<void**>(&notify)), S_OK);
  // Each error text is read straight after its call, before the next call can replace it.
  EXPECT_EQ(notify->OnProgress(1, 2, nullptr), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"OnProgress is not available yet.");
  EXPECT_EQ(notify->OnMessage(nullptr), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"OnMessage is not available yet.");
}

// ---- the result's progress connection point ----

class ResultProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    made_ = kxtest::MakeClassObject<CResult>();
    ASSERT_TRUE(made_);
    // A plain pointer into the object that made_ keeps alive; it adds no reference of its own.
    result_ = dynamic_cast<CResult*>(made_.p);
    ASSERT_NE(result_, nullptr);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(made_->QueryInterface(KxIidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__DIAsyncResultProgress, &point_), S_OK);
  }
  // A sink of the progress events recording (dispid, operation type) of each call and its thread.
  CComPtr<IDispatch> Sink(const IID& iid = DIID__DIAsyncResultProgress) {
    // The handler captures the fixture, so a sink must not be called after the fixture is gone. An
    // iid other than the default makes a sink that the progress point should refuse.
    CComPtr<IDispatch> sink;
    EXPECT_EQ(KxCreateDispatchSink(
                  iid,
                  [this](DISPID dispid, DISPPARAMS* params, VARIANT*) {
                    // Arguments arrive reversed: the operation type is the last.
                    LONG type = params && params->cArgs ? params->rgvarg[params->cArgs - 1].lVal : 0;
                    // Events arrive on the worker thread. Both vectors grow under the same lock,
                    // so entry i of calls_ and entry i of threads_ describe the same call.
                    std::lock_guard<std::mutex> guard(lock_);
                    calls_.push_back({dispid, type});
                    threads_.push_back(std::this_thread::get_id());
                    return S_OK;
                  },
                  &sink),
              S_OK);
    return sink;
  }
  // Fires one event and waits until the worker is done, so that callers can read the recorded
  // calls afterwards.
  void FireProgressOnAnotherThread(LONG current) {
    kx::test::BoundedWorker worker("firing a result's progress", [&] {
      // Remembered so that the test can compare it with the thread each sink was called on.
      firing_ = std::this_thread::get_id();
      VARIANT args[3];
      // Every argument starts empty, and the third stays so; only the operation type and the
      // current value are filled in.
      for (VARIANT& v : args) VariantInit(&v);
      args[0].vt = VT_I4;
      args[0].lVal = OPERATION_TYPE_UPLOAD;
      args[1].vt = VT_I4;
      args[1].lVal = current;
      // Arguments are given in their natural order, with the type first. The sink finds them
      // reversed, so the type set in args[0] is read there from rgvarg[2] when three are passed.
      EXPECT_EQ(KxFireEvent(result_->ProgressPoint(), 1, args, 3), S_OK);
    });
    // A failed wait leaves only this helper, not the calling test, which then goes on to its own
    // checks.
    ASSERT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
  }

  CComPtr<IUnknown> made_;
  // Valid only while the result lives; the release test clears it once the object is gone.
  CResult* result_ = nullptr;
  // Holds a reference besides made_, so a test that wants the result destroyed must release both.
  CComPtr<IConnectionPoint> point_;
  std::mutex lock_;
  std::vector<std::pair<DISPID, LONG>> calls_;
  std::vector<std::thread::id> threads_;
  std::thread::id firing_;
};

TEST_F(ResultProgressTest, ThePointIsThe_DIAsyncResultProgressPointOfTheResult) {
  IID iid{};
  ASSERT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == DIID__DIAsyncResultProgress);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point_->GetConnectionPointContainer(&container), S_OK);
  // Compares COM identity, which holds even when the two interface pointers differ in address.
  EXPECT_TRUE(container.IsEqualObject(made_));
  // The point handed out is the result's own, the same one through which the worker fires.
  EXPECT_EQ(point_.p, static_cast<IConnectionPoint*>(&result_->ProgressPoint()));
  CComPtr<IConnectionPoint> other;
  CComPtr<IConnectionPointContainer> own;
  ASSERT_EQ(made_->QueryInterface(KxIidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&own)), S_OK);
  // A container answers this code for an event interface it has no point for.
  EXPECT_EQ(own->FindConnectionPoint(DIID__DIZelEvents, &other), CONNECT_E_NOCONNECTION);
}

TEST_F(ResultProgressTest, EventsFiredOnTheQueuesThreadReachTheAdvisedSinksThroughTheTable) {
  CComPtr<IDispatch> wrong = Sink(DIID__DIZelEvents);
  // Preset to a nonzero value, so that the zero checked below proves a refused Advise writes the
  // cookie.
  DWORD refused = 5;
  EXPECT_EQ(point_->Advise(wrong, &refused), static_cast<HRESULT>(0x80040202u));
  EXPECT_EQ(refused, 0u);

  CComPtr<IDispatch> first = Sink(), second = Sink();
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(point_->Advise(first, &c1), S_OK);
  ASSERT_EQ(point_->Advise(second, &c2), S_OK);
  // Cookies start at 1 and count up; the refused sink above has used none.
  EXPECT_EQ(c1, 1u);
  EXPECT_EQ(c2, 2u);
  FireProgressOnAnotherThread(40);
  // One firing with two advised sinks makes two calls.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0], (std::pair<DISPID, LONG>{1, OPERATION_TYPE_UPLOAD}));
  // The sinks run on the firing thread itself, not on the test thread that advised them.
  for (const std::thread::id& thread : threads_) EXPECT_EQ(thread, firing_);

  ASSERT_EQ(point_->Unadvise(c1), S_OK);
  // A cookie is good for one Unadvise; the second try with it must fail.
  EXPECT_EQ(point_->Unadvise(c1), static_cast<HRESULT>(0x80040200u));
  FireProgressOnAnotherThread(41);
  // Two calls from the first firing plus one from the second, as the first sink has been removed.
  EXPECT_EQ(calls_.size(), 3u) << "only the sink still advised";
}

TEST_F(ResultProgressTest, ReleasingTheResultRevokesItsSinksFromTheTable) {
  CComPtr<IDispatch> sink = Sink();
  DWORD cookie = 0;
  ASSERT_EQ(point_->Advise(sink, &cookie), S_OK);
  IDispatch* raw = sink.p;
  raw->AddRef();
  // Release returns the count that remains, so an AddRef and Release pair reads it without
  // changing it. The value includes the test's own reference and the one taken by Advise.
  const ULONG heldWithTable = raw->Release();
  // The point and the object are both let go, without an Unadvise, so that the clean-up is left to
  // the result's destruction.
  point_.Release();
  made_.Release();
  result_ = nullptr;
  raw->AddRef();
  // The local sink pointer still holds the object, so raw is valid here. If the count was 2
  // before, it must now be 1.
  EXPECT_EQ(raw->Release(), heldWithTable - 1) << "the table's reference is gone";
}

// ---- over the logged-in link ----

class ResultRowsLinkTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be checked
    // before the link is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    // Starts each test with no data creator for type 76; the tests that need one register their
    // own.
    seams_.Install(&Global::RegisterEntityDataCreator, 76L, nullptr);
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
    Server().SetCallHandler("DeleteSimpleKeyEntity",
                            [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    // The order matters: factories cached by the link go first, then the project's lists and
    // objects, and only then the classes that made them.
    ServerLink().ReleaseFactoryCache();
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"RESULTS", u"DELETED_ASSETS_INFO"}) {
        project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    // Follows the removal of the classes and comes before the base fixture takes the link down.
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  // A result factory of run 12 (type code 8, "RUN"), as a run's result support binds it.
  CComPtr<IBaseFactory> RunResults() {
    CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(KxFactoryClass::kResult);
    EXPECT_TRUE(made);
    // A function that returns a value cannot use the ASSERT macros, so it answers null and each
    // caller asserts the result.
    if (!made) return nullptr;
    CBaseFactory* part = rowtest::FactoryPart(made);
    // Owner type 8 and id 12 are what the list request must show as OWNER_TYPE "RUN" and OWNER_ID
    // "12".
    EXPECT_EQ(part->InitializeFactory(8, _variant_t(static_cast<LONG>(12)), false, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IBaseFactory> factory;
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
  size_t Deletions() { return Server().CallCount("DeleteSimpleKeyEntity"); }

  kxtest::SeamGuards seams_;
};

TEST_F(ResultRowsLinkTest, TheLinksGetterAnswersABoundResultFactory) {
  CComPtr<IBaseFactory> factory = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kResult);
  ASSERT_TRUE(factory);
  CComPtr<IUnknown> identity;
  // Asks for IUnknown first, so that the class check works on the object's COM identity.
  ASSERT_EQ(factory->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_TRUE(rowtest::IsA<CResultFactory>(identity));
  rowtest::ExpectBoundFactory(identity, 76, u"RESULTS");
}

TEST_F(ResultRowsLinkTest, ARunsResultFactoryListsByOwnerTypeAndIdTheDeletedAssetFactoryByTableAlone) {
  CComPtr<IBaseFactory> results = RunResults();
  ASSERT_TRUE(results);
  CComPtr<IList> list;
  ASSERT_EQ(results->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Fetches(), 1u);
  // The whole request is compared, so the owner fields must come after the table and nothing else
  // may be sent.
  EXPECT_EQ(Sent(0), (kxtest::FieldItems{{"IDS", ""}, {"TABLE_NAME", "RESULTS"}, {"OWNER_TYPE", "RUN"},
                                         {"OWNER_ID", "12"}}));

  CComPtr<IBaseFactory> deleted = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kDeletedAssetInfo);
  ASSERT_TRUE(deleted);
  // Taking the address of a smart pointer does not release what it holds; without this step the
  // first list's reference would be lost.
  list.Release();
  ASSERT_EQ(deleted->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Fetches(), 2u);
  // Index 1 is the second request. It names the table only, since this factory was made by the
  // link's getter and has no owner.
  EXPECT_EQ(Sent(1), (kxtest::FieldItems{{"IDS", ""}, {"TABLE_NAME", "DELETED_ASSETS_INFO"}}));
}

TEST_F(ResultRowsLinkTest, WithoutOwnerTypePermissionRemoveItemFailsAndSendsNothing) {
  CComPtr<IBaseFactory> results = RunResults();
  ASSERT_TRUE(results);
  // Permission is withdrawn after the factory is bound, so the refusal can only come from the
  // removal itself.
  permissions.modifyPermitted = false;
  EXPECT_EQ(results->RemoveItem(_variant_t(5L)), static_cast<HRESULT>(0x8004058Eu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  // The check has to run before any work: no deletion, no fetch and no announcement may come ahead
  // of it.
  EXPECT_EQ(Deletions(), 0u);
  EXPECT_EQ(Fetches(), 0u);
  EXPECT_EQ(connection_.deletingAnnounced, 0) << "nothing announced";
  // The next line reads the last entry, which needs a list that is not empty.
  ASSERT_FALSE(permissions.modifyAsked.empty());
  EXPECT_EQ(permissions.modifyAsked.back().first, u"RUN") << "the owner's table is checked";

  // With the permission the removal goes on past the check.
  permissions.modifyPermitted = true;
  // Asserts only that the permission error is gone; how the rest of the removal ends is left open.
  EXPECT_NE(results->RemoveItem(_variant_t(5L)), static_cast<HRESULT>(0x8004058Eu));
  // Takes away any error text the removal has left behind.
  kxtest::TakeErrorDescription();
}

// InvalidateLists (the services' BeforeAddItem) refuses with 1421; the owned AddItem runs the
// base's check and goes on to the new item.
TEST_F(ResultRowsLinkTest, WithoutOwnerTypePermissionInvalidateListsFailsButAddItemUsesTheBaseCheck) {
  CComPtr<IBaseFactory> results = RunResults();
  ASSERT_TRUE(results);
  CBaseFactory* part = rowtest::FactoryPart(results);
  ASSERT_NE(part, nullptr);
  permissions.modifyPermitted = false;
  // The low part of this code is 0x58D, or 1421, one below the 1422 that RemoveItem answers,
  // though both give the same text.
  EXPECT_EQ(part->BeforeAddItem(), static_cast<HRESULT>(0x8004058Du));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");

  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  // Permission is still withdrawn here. Failing with E_NOTIMPL and this text, instead of the
  // permission error, shows that AddItem does not use the check that stopped BeforeAddItem.
  EXPECT_EQ(results->AddItem(none, &item), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CResultBase is not available.") << "past the base's check";
  EXPECT_EQ(item, nullptr);

  permissions.modifyPermitted = true;
  EXPECT_EQ(part->BeforeAddItem(), S_OK);
}

// First way for a creator to fail: it reports the error and leaves the data untouched.
HRESULT NoMemory(const CObjectTypeInfo*, RefPtr<CKxBaseField>&) { return E_OUTOFMEMORY; }
// Second way: it reports success but hands back no object. Callers must test the pointer as well
// as the result code.
HRESULT NothingMade(const CObjectTypeInfo*, RefPtr<CKxBaseField>& data) {
  data = RefPtr<CKxBaseField>();
  return S_OK;
}

TEST_F(ResultRowsLinkTest, ADataObjectThatCannotBeMadeIsOutOfMemoryAndNothingIsCached) {
  CComPtr<IBaseFactory> results = RunResults();
  ASSERT_TRUE(results);
  CBaseFactory* part = rowtest::FactoryPart(results);
  for (Global::EntityDataCreator creator : {&NoMemory, &NothingMade}) {
    // Replaces the creator of the previous pass, so each pass meets one kind of failure.
    Global::RegisterEntityDataCreator(76, creator);
    RefPtr<CKxBaseField> entity;
    // Both creators must end in the same error: the success code of NothingMade may not pass
    // through with an empty entity.
    EXPECT_EQ(part->CreateItemData(entity), E_OUTOFMEMORY);
    EXPECT_TRUE(entity.IsNull());
    CComPtr<IDispatch> item;
    EXPECT_EQ(results->get_Item(_variant_t(5L), &item), E_OUTOFMEMORY);
    EXPECT_EQ(item, nullptr);
    // A failed item must leave no entry in the project's cache, where a later request for id 5
    // could otherwise find it.
    EXPECT_EQ(rowtest::TakeCachedCount(project_, u"RESULTS"), 0u);
  }
}

TEST_F(ResultRowsLinkTest, WithATestDataCreatorItemIsAResultOfTheTablesTypeCode) {
  // With a creator that works, the same get_Item call that failed in the test above succeeds.
  Global::RegisterEntityDataCreator(76, &KxNewEntityData<kxtest::SimpleKeyEntityData>);
  CComPtr<IBaseFactory> results = RunResults();
  ASSERT_TRUE(results);
  CComPtr<IDispatch> item;
  ASSERT_EQ(results->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IUnknown> identity;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_TRUE(rowtest::IsA<CResult>(identity));
  // Reached by a cast because this interface is not among those expected from the result's
  // QueryInterface.
  auto* internal = dynamic_cast<_IBaseFieldInternal2*>(identity.p);
  ASSERT_NE(internal, nullptr);
  LONG type = 0;
  ASSERT_EQ(internal->get_ObjectType(&type), S_OK);
  // The item reports the type code of its factory's table, 76, which was also the key its data
  // creator was registered under.
  EXPECT_EQ(type, 76);
}

}  // namespace
