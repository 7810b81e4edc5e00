// The defect factory: AddItem in its forms, the list fetch, the deletion with the change sets'
// notifications, similar defects by text, the graphs and the batch lock of listed defects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bug_fixture.h"
#include "connection/project_data.h"
#include "connection/project_object_makers.h"
#include "connection/user_session.h"
#include "framework_factory_lists.h"
#include "runtime/ids/extensible_id.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/graph_doubles.h"
#include "framework_seams_doubles.h"

namespace {

using bugtest::BugTest;
using kxtest::FieldItems;

// Each test drives the factory_ of the fixture. Add hands back the raw HRESULT, so refusals can be
// checked as closely as successes.
class BugFactoryTest : public BugTest {
 protected:
  // A non-void function cannot use gtest's fatal assertions, so a failed query is recorded as a
  // test failure and a null pointer is returned.
  CComPtr<IBugFactory2> Bugs() {
    CComPtr<IBugFactory2> bugs;
    EXPECT_EQ(factory_->QueryInterface(KxIidOf<IBugFactory2>(), reinterpret_cast<void**>(&bugs)), S_OK);
    return bugs;
  }
  HRESULT Add(const VARIANT& data, CComPtr<IDispatch>& item) { return factory_->AddItem(data, &item); }
};

TEST_F(BugFactoryTest, ATextCreatesTheDefectAtOnceWithItsSummaryOnly) {
  Server().Enqueue("PostBug", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "77"}})));
  CComPtr<IDispatch> item;
  ASSERT_EQ(Add(_variant_t(u"text"), item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> sent = Requests("PostBug");
  ASSERT_EQ(sent.size(), 1u);
  // The whole record is compared, so an extra item of any name fails the test, not just a missing
  // summary.
  EXPECT_EQ(sent[0], (FieldItems{{"BG_SUMMARY", "text"}})) << "one item, no METHOD";
  ASSERT_TRUE(item);
  CComPtr<IBaseField> entity;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)), S_OK);
  _variant_t id;
  ASSERT_EQ(entity->get_ID(&id), S_OK);
  // The ID arrives in the reply as the text "77" and must come out as a LONG, because comparing
  // variants takes their type into account.
  EXPECT_EQ(id, _variant_t(LONG{77}));
  // BugEvents records in the order of the calls, so this also checks that the permission event
  // comes before the announcement.
  EXPECT_EQ(events_.events, (std::vector<std::u16string>{u"OnAddingItem BUG", u"OnAddItem BUG"}));
}

// A number is neither a text nor Null, and it still reaches the server. The server's own error
// code and message must then come back to the caller.
TEST_F(BugFactoryTest, AnotherValueSendsAnEmptyRecordAndTheServersRefusalIsTheAnswer) {
  Server().Enqueue("PostBug", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040405u), "No summary.")}});
  CComPtr<IDispatch> item;
  EXPECT_EQ(Add(_variant_t(LONG{5}), item), static_cast<HRESULT>(0x80040405u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"No summary."), std::u16string::npos);
  EXPECT_FALSE(item);
  // The raw argument is read here because Requests passes over arguments that do not begin with a
  // brace, while this check must see the first argument whatever it looks like.
  const std::vector<std::string> arguments = Arguments("PostBug");
  ASSERT_FALSE(arguments.empty());
  EXPECT_TRUE(kxtest::ReadFieldRecord(arguments[0]).empty()) << "a record without items";
}

TEST_F(BugFactoryTest, AReplyWithoutANewIdFailsTheCreation) {
  // Both ids count as no new defect although the server call itself succeeded. Each pass scripts
  // its own reply, as each AddItem uses one up.
  for (const char* id : {"-1", "0"}) {
    SCOPED_TRACE(id);
    Server().Enqueue("PostBug", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", id}})));
    CComPtr<IDispatch> item;
    EXPECT_EQ(Add(_variant_t(u"text"), item), static_cast<HRESULT>(0x8004058Du));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
    EXPECT_FALSE(item);
  }
}

TEST_F(BugFactoryTest, ARefusedAddingGivesTheRefusalInBothFormsAndTheTextSendsNothing) {
  // Fire_OnAddingItem returns this value, so the refusal comes from the event handler and no
  // server answer has to be scripted.
  events_.adding = VARIANT_FALSE;
  VARIANT none;
  none.vt = VT_NULL;
  for (const VARIANT& data : {static_cast<const VARIANT&>(none), static_cast<const VARIANT&>(_variant_t(u"text"))}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(Add(data, item), static_cast<HRESULT>(0x80040708u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
    EXPECT_FALSE(item);
  }
  // The count covers both passes, which shows that the event is asked before anything is posted.
  EXPECT_EQ(Server().CallCount("PostBug"), 0u);
}

TEST_F(BugFactoryTest, EmptyItemDataIsRefused) {
  VARIANT empty;
  empty.vt = VT_EMPTY;
  VARIANT reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  // The reference points to the local empty value, which outlives the loop. Wrapping an empty
  // value in a reference must not get it past the check.
  reference.pvarVal = &empty;
  for (const VARIANT& data : {empty, reference}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(Add(data, item), E_INVALIDARG);
  }
  // Two things are wrong in this call, the data and the out pointer. E_POINTER as the answer shows
  // that the pointer is checked first.
  EXPECT_EQ(factory_->AddItem(empty, nullptr), E_POINTER);
  EXPECT_EQ(Server().CallCount("PostBug"), 0u);
}

TEST_F(BugFactoryTest, TheListFetchAsksForTheLinkageFlagsAndTheRelatedDataAfterTheFilter) {
  // An empty reply is enough, since only the request is examined here.
  Server().Enqueue("GetBugValue", kxtest::TextAnswer(""));
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> fetches = Requests("GetBugValue");
  ASSERT_EQ(fetches.size(), 1u);
  const FieldItems& fetch = fetches[0];
  // The tail below steps back three items from the end, which needs at least three; asking for
  // more than three also proves that something precedes them.
  ASSERT_GT(fetch.size(), 3u) << "the filter request comes first";
  const FieldItems tail(fetch.end() - 3, fetch.end());
  EXPECT_EQ(tail, (FieldItems{{"HAS_LINKAGE", ""}, {"HAS_OTHERS_LINKAGE", ""}, {"INCLUDE_RELATED_DATA", ""}}));
  // Every row carries the alert records the defects' alert parts read.
  std::string fields;
  for (const auto& [name, value] : fetch)
    if (name == "FIELDS") fields = value;
  // The added commas make the search match a whole name. "BG_SUMMARY,ALERT_DATA" becomes
  // ",BG_SUMMARY,ALERT_DATA," and matches, while a longer name that merely starts with ALERT_DATA
  // does not.
  EXPECT_NE(("," + fields + ",").find(",ALERT_DATA,"), std::string::npos) << fields;
}

// A change set's stand-in: hears the events delivered to it and answers as told.
class ChangeSet : public CBase {
 public:
  explicit ChangeSet(LONG answer) : answer_(answer) {}
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    // The text is copied into a string of its own, so the record stays valid after the payload is
    // gone.
    heard.emplace_back(payload.event, std::u16string(payload.text.GetString()));
    return answer_;
  }
  std::vector<std::pair<LONG, std::u16string>> heard;

 private:
  LONG answer_;
};

TEST_F(BugFactoryTest, ARemovedDefectTellsItsChangeSetsAndARefusalDoesNotFailTheRemoval) {
  CKxUserSession* session = ServerLink().UserSession();
  ASSERT_NE(session, nullptr);
  auto key = [&](LONG id) {
    return CEntityKey(15, CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(u"CHANGE")).ToString());
  };
  ChangeSet three(0), four(-1);
  ASSERT_EQ(project_->Subscribe(key(3), &three, CEntityKey()), S_OK);
  ASSERT_EQ(project_->Subscribe(key(4), &four, CEntityKey()), S_OK);
  struct Leave {
    ProjectDataRef project;
    CEntityKey a, b;
    ChangeSet *x, *y;
    ~Leave() {
      project->Unsubscribe(a, x);
      project->Unsubscribe(b, y);
    }
  } leave{project_, key(3), key(4), &three, &four};

  // The deleted defect's data is a record nested as text in the DATA item of the reply. Its
  // CHLINKS value "3,4" names the change sets to be told, which match key(3) and key(4).
  const std::string data = kxtest::WriteFieldRecord({{"ID", "12"}, {"CHLINKS", "3,4"}});
  Server().Enqueue("DeleteBug", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "12"}, {"DATA", data}})));
  EXPECT_EQ(factory_->RemoveItem(_variant_t(LONG{12})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> sent = Requests("DeleteBug");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (FieldItems{{"IDS", "12"}}));
  // Exactly one notification is expected for each change set, with the same event and text. The -1
  // from four changes neither this nor the S_OK above.
  const std::vector<std::pair<LONG, std::u16string>> told = {{2, u"[BUG]12"}};
  EXPECT_EQ(three.heard, told);
  EXPECT_EQ(four.heard, told);
}

TEST_F(BugFactoryTest, SimilarDefectsByTextCheckTheirArgumentsAndAnEmptyReplyIsAnEmptyList) {
  CComPtr<IBugFactory2> bugs = Bugs();
  ASSERT_TRUE(bugs);
  CComPtr<IList> list;
  // The three refusals are an empty text, a limit of 101 and a missing out pointer. They use up no
  // scripted answer, and the count below confirms that the server was not asked.
  EXPECT_EQ(bugs->FindSimilarBugs(CComBSTR(u""), _variant_t(LONG{50}), &list), E_INVALIDARG);
  EXPECT_EQ(bugs->FindSimilarBugs(CComBSTR(u"crash"), _variant_t(LONG{101}), &list), E_INVALIDARG);
  EXPECT_EQ(bugs->FindSimilarBugs(CComBSTR(u"crash"), _variant_t(LONG{50}), nullptr), E_POINTER);
  EXPECT_EQ(Server().CallCount("GetSimilarBugsByText"), 0u);

  Server().Enqueue("GetSimilarBugsByText", kxtest::TextAnswer(""));
  ASSERT_EQ(bugs->FindSimilarBugs(CComBSTR(u"crash"), _variant_t(LONG{50}), &list), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  // Starting at -1 shows that get_Count really wrote the 0.
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  const std::vector<std::string> arguments = Arguments("GetSimilarBugsByText");
  // Only the text and the limit are checked; further arguments are allowed.
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "crash");
  EXPECT_EQ(arguments[1], "50");

  // The pointer is about to be filled again, so the first list is released before that.
  list = nullptr;
  Server().Enqueue("GetSimilarBugsByText",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord({{"BG_BUG_ID", "7"}, {"Ratio", "80"}})));
  // An empty variant is accepted in place of the limit, unlike 101 above. The one record in the
  // reply becomes one list item.
  ASSERT_EQ(bugs->FindSimilarBugs(CComBSTR(u"crash"), _variant_t(), &list), S_OK);
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

// The graph builder's stand-in: the definitions it made and what was set on them.
using GraphBuilder = kxtest::GraphBuilderDouble;

// A global, because the maker below is installed as a plain function pointer and cannot carry the
// double with it. A test fills it before building a graph and clears it afterwards.
CComPtr<GraphBuilder> g_builder;

HRESULT MakeGraphBuilder(const CRemApiLinkXPtr&, IDispatch** builder) {
  *builder = static_cast<IGraphBuilder*>(g_builder.p);
  // The caller receives a reference of its own and will release it, while g_builder keeps the one
  // it already holds.
  g_builder->AddRef();
  return S_OK;
}

TEST_F(BugFactoryTest, TheAgeGraphSetsItsPropertiesInOrderWithAnEmptyProjectList) {
  g_builder = kxtest::MakeFake<GraphBuilder>();
  // The guard remembers the previous maker and the fixture's TearDown puts it back.
  seams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::GraphBuilder, &MakeGraphBuilder);
  CComPtr<IDispatch> graph;
  ASSERT_EQ(Bugs()->BuildAgeGraph(CComBSTR(u"BG_STATUS"), CComBSTR(u"BG_PRIORITY"), 30, 10, _variant_t(), VARIANT_FALSE,
                                  VARIANT_FALSE, &graph),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(graph);
  EXPECT_EQ(g_builder->asked, (std::vector<std::pair<LONG, LONG>>{{0, 1}}));
  ASSERT_TRUE(g_builder->made);
  // The comparison is exact and in order: properties 1, 2 and 12 are set and no others. Property
  // 12 is set to an empty text rather than skipped, and the 30 and 10 of the call appear in none
  // of them.
  const std::vector<std::pair<LONG, _variant_t>> expected = {
      {1, _variant_t(u"BG_STATUS")}, {2, _variant_t(u"BG_PRIORITY")}, {12, _variant_t(u"")}};
  EXPECT_EQ(g_builder->made->set, expected);
  EXPECT_FALSE(g_builder->made->filtered);
  // Drops the global reference so that the double does not live on into later tests.
  g_builder = nullptr;
}

TEST_F(BugFactoryTest, TheGraphsWaitForTheGraphBuilderAndThePerformanceGraphIsNotBuilt) {
  CComPtr<IDispatch> graph;
  // No graph builder maker is installed in this test, so the call must fail with a description
  // instead of returning an empty graph.
  EXPECT_EQ(Bugs()->BuildTrendGraph(CComBSTR(u"BG_STATUS"), CComBSTR(u""), 10, _variant_t(), _variant_t(), VARIANT_FALSE,
                                    VARIANT_FALSE, &graph),
            E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The graph builder is not available.");

  CComPtr<GraphBuilder> kept = kxtest::MakeFake<GraphBuilder>();
  // The out value starts as a valid non-null pointer, so finding null afterwards proves that the
  // call wrote it. It is an uncounted copy; kept owns the reference, and overwriting perf leaks
  // nothing.
  IDispatch* perf = static_cast<IGraphBuilder*>(kept.p);
  EXPECT_EQ(Bugs()->BuildPerfGraph(CComBSTR(u""), CComBSTR(u""), 0, _variant_t(), _variant_t(), VARIANT_FALSE,
                                   VARIANT_FALSE, &perf),
            E_NOTIMPL);
  EXPECT_EQ(perf, nullptr) << "the out value is set, not left as given";
  // A missing out pointer is reported even by a method that is otherwise not implemented, so that
  // check comes first.
  EXPECT_EQ(Bugs()->BuildPerfGraph(CComBSTR(u""), CComBSTR(u""), 0, _variant_t(), _variant_t(), VARIANT_FALSE,
                                   VARIANT_FALSE, nullptr),
            E_POINTER);
}

TEST_F(BugFactoryTest, LockListLocksTwoStoredDefectsInOneRequest) {
  const kxtest::WireAnswer answer =
      Records({{12, {{"BG_SUMMARY", "a"}, {"BG_BUG_VER_STAMP", "1"}}}, {13, {{"BG_SUMMARY", "b"}, {"BG_BUG_VER_STAMP", "1"}}}});
  // A handler answers every fetch with the same two defects, so the test does not depend on how
  // often the list or the lock asks for them.
  Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // One reply carries the lock records of both defects, one after the other. A second ObjectLock
  // request would break the count checked below.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(12) + LockAnswer(13)));
  CComPtr<_IFactorySupportBatchLock> batch;
  ASSERT_EQ(factory_->QueryInterface(KxIidOf<_IFactorySupportBatchLock>(), reinterpret_cast<void**>(&batch)), S_OK);
  ASSERT_EQ(batch->LockList(list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("ObjectLock");
  ASSERT_EQ(calls.size(), 1u) << "one request for both";
  ASSERT_FALSE(calls[0].arguments.empty());
  const std::vector<FieldItems> sent = kxtest::ReadFieldRecords(calls[0].arguments[0].value);
  ASSERT_EQ(sent.size(), 3u) << "a header and the two defects";
  // If KEY were missing, ValueOf would return "<absent>", which contains neither number, so this
  // check would fail too.
  EXPECT_NE(ValueOf(sent[1], "KEY").find("12"), std::string::npos);
  EXPECT_NE(ValueOf(sent[2], "KEY").find("13"), std::string::npos);
}

}  // namespace
