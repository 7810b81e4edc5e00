// CBaseFactory::NotifyRelatedChange over the loopback server: a list reply's record of another
// table reaches that table's factory through the server link's real getters when the factory
// offers IBaseFactoryInternal, and nothing else happens otherwise. The TEST, REQ and BUG factories
// are test factory classes registered in the creator registry.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "base_factory_fixture.h"
#include "connection/factory_by_type_name.h"
#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/object_type_lookup.h"
#include "framework/base_factory_related.h"
#include "idlgen/not_implemented.h"
#include "kx/errorinfo.h"
#include "metadata/object_type_registry_lookup.h"
#include "support/fake_object.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace factorytest {
namespace {

using kxtest::WriteFieldRecord;

// A factory COM object over a test factory's data part, bound to the project as a root factory.
class TestFactoryObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch>, public IKxFactoryLinkBinding {
 public:
  // Both binding calls go straight to the data part without a null check, so data has to be set
  // before the link binds the object; Create does that before it hands the factory out.
  HRESULT BindToLink(const CRemApiLinkXPtr& link) override { return data->BindToLink(link); }
  HRESULT SetFieldType(const CObjectTypeInfo* type) override { return data->SetFieldType(type); }

  std::unique_ptr<kxtest::TestFactoryData> data;
  // Counts the records forwarded to this factory. It is atomic because in the two-thread test the
  // forwards arrive on the threads that run the queries.
  std::atomic<int> reads{0};
};

// Without the internal face (as the requirement factory).
class PlainTestFactory : public TestFactoryObject {
 public:
  // The map leaves out IBaseFactoryInternal, so a QueryInterface for it fails. That failure is the
  // condition under test; adding the entry here would make the REQ case meaningless.
  BEGIN_COM_MAP(PlainTestFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()
};

class InternalTestFactory : public TestFactoryObject, public IBaseFactoryInternal {
 public:
  BEGIN_COM_MAP(InternalTestFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
    COM_INTERFACE_ENTRY(IBaseFactoryInternal)
  END_COM_MAP()
  HRESULT InitializeAsChildFactory(LONG typeCode, const VARIANT& parentKey, VARIANT_BOOL parentIsNew,
                                   const CRemApiLinkXPtr& link) override {
    // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE to get a proper bool instead
    // of being compared with 1 or TRUE.
    return data->InitializeFactory(typeCode, parentKey, parentIsNew != VARIANT_FALSE, link);
  }
  HRESULT ReadReply(const CBstr& record) override {
    // Counted before the record is read, so a forward whose reading fails still shows up in the
    // count.
    ++reads;
    return Global::ReadRelatedRecord(*data, record);
  }
};

// Guards g_made, which the creators fill and Made searches, the latter also from the worker
// threads of the last test.
std::mutex g_madeLock;
// Each made factory: its reference, and the object for the test's access.
std::vector<std::pair<CComPtr<IDispatch>, TestFactoryObject*>> g_made;

// Makes the COM object, gives it the data part of the table's registered type, notes it in g_made
// and hands the caller a reference. The signature without T fits the two-parameter creators below,
// which fix the class and the table.
template <class T>
HRESULT Create(const WCHAR* table, IDispatch** factory) {
  CComPtr<T> made = kxtest::MakeFake<T>();
  made->data = std::make_unique<kxtest::TestFactoryData>(Global::GetObjectTypeManager().FindByTableName(table));
  {
    std::lock_guard<std::mutex> guard(g_madeLock);
    // The CComPtr keeps the object alive, which is what makes the raw pointer beside it valid
    // until TearDown clears the list. The raw pointer gives the tests reads and data, which
    // IDispatch does not offer.
    g_made.emplace_back(CComPtr<IDispatch>(static_cast<IDispatch*>(made.get())), made.get());
  }
  *factory = kxtest::Hand<IDispatch>(std::move(made));
  return S_OK;
}
HRESULT CreateTestFactory(IDispatch** factory) { return Create<InternalTestFactory>(u"TEST", factory); }
HRESULT CreateReqFactory(IDispatch** factory) { return Create<PlainTestFactory>(u"REQ", factory); }
HRESULT CreateBugFactory(IDispatch** factory) { return Create<InternalTestFactory>(u"BUG", factory); }

// Answers the first factory made for the table, compared without regard to case, or nullptr when
// no creator ran for it. The result carries no reference of its own, so it must not be used after
// g_made is cleared.
TestFactoryObject* Made(const WCHAR* table) {
  std::lock_guard<std::mutex> guard(g_madeLock);
  for (const auto& made : g_made)
    if (made.second->data->TableName().CompareNoCase(table) == 0) return made.second;
  return nullptr;
}

class RelatedChangeTest : public FactoryTest {
 protected:
  // Adds to the base fixture's field definitions one column for each of TEST and REQ, so that
  // factories of these tables have fields to work with beside those of BUG.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = FactoryTest::Fields();
    fields.push_back({{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_NAME"}, {u"SF_COLUMN_TYPE", u"char"},
                      {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}});
    fields.push_back({{u"SF_TABLE_NAME", u"REQ"}, {u"SF_COLUMN_NAME", u"RQ_REQ_ID"}, {u"SF_COLUMN_TYPE", u"number"},
                      {u"SF_IS_SYSTEM", u"Y"}});
    return fields;
  }
  void SetUp() override {
    FactoryTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the seams would be installed over a half-built fixture.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    seams_.Install(&Global::SetFactoryByTypeNameGetter, &LinkFactories::FactoryByTypeName);
    // Creators are installed for TEST and REQ only. BUG gets its creator in the one test that
    // needs it, and CHANGE gets none, which the case of a missing factory class relies on.
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTest, &CreateTestFactory);
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kReq, &CreateReqFactory);
  }
  void TearDown() override {
    // The link's cached factories and the entities in the project's object caches go first, then
    // the test's own references in g_made, and the base fixture last, since the link and the
    // project are still needed here. The project is null when SetUp ended early.
    ServerLink().ReleaseFactoryCache();
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"TEST", u"REQ"})
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
    }
    {
      std::lock_guard<std::mutex> guard(g_madeLock);
      g_made.clear();
    }
    FactoryTest::TearDown();
  }

  static std::string IdRecord(LONG id, FieldItems extra = {}) {
    FieldItems items = {{"ID", std::to_string(id)}};
    for (auto& item : extra) items.push_back(item);
    return WriteFieldRecord(items);
  }
  // The outer record names the entity and its table, and the nested FIELDS record carries the
  // values. The id is 44 whatever table is given, so the same text serves for known and unknown
  // tables.
  static std::string TestRecord(const char* table) {
    return WriteFieldRecord({{"ID", "44"},
                             {"TABLE_NAME", table},
                             {"FIELDS", WriteFieldRecord({{"TS_TEST_ID", "44"}, {"TS_NAME", "forty-four"}})}});
  }
  HRESULT Query(_variant_t& ids) { return factory_->QueryIds(CBstr(u""), &ids, nullptr, nullptr, nullptr); }
  // GetCachedData answers 0 for a hit, so anything else counts as not cached. The key has to be in
  // the form IdToKey gives, not the bare id.
  bool Cached(const WCHAR* table, const WCHAR* key) {
    CBstr data;
    return project_->GetCachedData(CBstr(table), CBstr(key), data) == 0;
  }

};

TEST_F(RelatedChangeTest, ARecordOfAnotherTableIsCachedByThatTablesFactory) {
  // One reply carries two records back to back: id 1 without a table name belongs to the asking
  // BUG factory, and id 44 with TABLE_NAME TEST is the one to be forwarded.
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(IdRecord(1) + TestRecord("TEST")));
  _variant_t ids;
  ASSERT_EQ(Query(ids), S_OK);
  TestFactoryObject* tests = Made(u"TEST");
  ASSERT_NE(tests, nullptr) << "the TEST factory was reached through the link";
  EXPECT_EQ(tests->reads.load(), 1);
  EXPECT_EQ(Fetches(), 1u);

  // Reading that entity asks the server nothing.
  RefPtr<CKxBaseField> entity;
  ASSERT_EQ(tests->data->GetItem(_variant_t(static_cast<LONG>(44)), &entity), S_OK);
  EXPECT_EQ(Read(*entity, ServerLink(), u"TS_NAME"), u"forty-four");
  EXPECT_EQ(Fetches(), 1u);
}

TEST_F(RelatedChangeTest, AFactoryWithoutTheInternalFaceGetsNothing) {
  const CBstr record(KxFromUtf8(WriteFieldRecord({{"ID", "7"},
                                                  {"TABLE_NAME", "REQ"},
                                                  {"FIELDS", WriteFieldRecord({{"RQ_REQ_ID", "7"}})}}))
                         .c_str());
  // The qualified name calls CBaseFactory's own implementation without virtual dispatch, so an
  // override in the test factory could not stand in for it.
  EXPECT_EQ(factory_->CBaseFactory::NotifyRelatedChange(ServerLink(), record), S_OK);
  ASSERT_NE(Made(u"REQ"), nullptr) << "the REQ factory exists";
  CBstr key;
  ASSERT_EQ(Made(u"REQ")->data->IdToKey(_variant_t(static_cast<LONG>(7)), key), S_OK);
  EXPECT_FALSE(Cached(u"REQ", key.GetString()));
}

TEST_F(RelatedChangeTest, RecordsWithoutTableOrFactoryAnswerZeroAndChangeNothing) {
  const std::string cases[] = {
      WriteFieldRecord({{"ID", "44"}, {"FIELDS", WriteFieldRecord({{"TS_NAME", "x"}})}}),  // no TABLE_NAME
      TestRecord("NO_SUCH_TABLE"),                                                      // unknown table
      TestRecord("CHANGE"),  // a known table whose factory class is not there
      "not a record",
  };
  for (const std::string& text : cases) {
    // Clears the thread's error object, so one left by an earlier case cannot be taken for the
    // result of this one. GetErrorInfo answers S_FALSE when there is none, hence the check against
    // S_OK below.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(factory_->CBaseFactory::NotifyRelatedChange(ServerLink(), CBstr(KxFromUtf8(text).c_str())), S_OK)
        << text;
    CComPtr<IErrorInfo> info;
    EXPECT_NE(GetErrorInfo(0, &info), S_OK) << "no error information is left: " << text;
  }
  EXPECT_EQ(Made(u"TEST"), nullptr) << "no factory was asked";
  EXPECT_EQ(Fetches(), 0u);
}

// Two factories fetch, on two threads at once, lists that carry each other's records: every
// forward happens outside the sender's lock, so both finish.
TEST_F(RelatedChangeTest, TwoFactoriesForwardingToEachOtherOnTwoThreadsFinish) {
  kxtest::SeamGuard bugCreator(&Global::RegisterFactoryCreator, KxFactoryClass::kBug, &CreateBugFactory);
  // The table named in the request picks the reply. A BUG query gets its own id 1 plus TEST record
  // 44, and any other query gets id 44 plus BUG record 1, so both directions forward on each
  // reply.
  Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall& call) {
    bool bug = false;
    for (const auto& argument : call.arguments)
      if (argument.value.find("TABLE_NAME") != std::string::npos) bug = argument.value.find("BUG") != std::string::npos;
    return kxtest::TextAnswer(bug ? IdRecord(1) + TestRecord("TEST")
                                  : IdRecord(44) + WriteFieldRecord({{"ID", "1"},
                                                                     {"TABLE_NAME", "BUG"},
                                                                     {"FIELDS", WriteFieldRecord({{"BG_BUG_ID", "1"}})}}));
  });
  CComPtr<IDispatch> bugs, tests;
  // Fetching both factories through the link before the threads start runs the creators, so that
  // Made finds the two objects inside the workers.
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &bugs), S_OK);
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kTest, ServerLink(), &tests), S_OK);
  constexpr int kRounds = 10;
  auto run = [&](const WCHAR* table) {
    // The table pointer is captured by value because the outer parameter is gone once run returns.
    // The async policy forces a real thread; a deferred task would run the two loops one after the
    // other.
    return std::async(std::launch::async, [table] {
      HRESULT result = S_OK;
      for (int round = 0; round < kRounds && SUCCEEDED(result); ++round) {
        _variant_t ids;
        result = Made(table)->data->QueryIds(CBstr(u""), &ids, nullptr, nullptr, nullptr);
      }
      return result;
    });
  };
  auto first = run(u"BUG");
  auto second = run(u"TEST");
  for (auto* done : {&first, &second}) {
    if (done->wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the two factories wait for each other";
      // The destructor of a future from std::async waits for its task, so a normal return would
      // hang on the deadlock just reported. Leaving the process at once ends the run.
      std::_Exit(1);
    }
  }
  EXPECT_EQ(first.get(), S_OK);
  EXPECT_EQ(second.get(), S_OK);
  // The counts cross over: ten TEST queries each forward one BUG record, and ten BUG queries each
  // forward one TEST record, so each factory has read 10.
  EXPECT_EQ(Made(u"BUG")->reads.load(), kRounds);
  EXPECT_EQ(Made(u"TEST")->reads.load(), kRounds);
}

}  // namespace
}  // namespace factorytest
