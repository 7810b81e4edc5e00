// The test factory: AddItem in its forms and its refusals, the list fetch of a bound factory with
// the data-hiding switch, the deletion, the checked-out count, versions, searchability and the
// performance graph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/login_info.h"
#include "connection/test_factory_internal.h"
#include "connection/project_object_makers.h"
#include "kx/safearray.h"
#include "runtime/strings/bstr_text.h"
#include "framework_seams_doubles.h"
#include "support/fake_object.h"
#include "support/marvalis/graph_doubles.h"
#include "support/error_text.h"
#include "test_plan_fixture.h"

namespace {

using kxtest::FieldItems;
using plantest::TestPlanTest;

using plantest::Array;

// Every test reaches the factory through these two helpers or the fixture's own, and the usual
// pattern is to queue the server's answers, make the call, then read back the recorded requests.
class TestFactoryTest : public TestPlanTest {
 protected:
  // The item goes out through CComPtr's address operator, which expects an empty pointer, so
  // callers pass a fresh one for each call. The HRESULT is returned untouched because some tests
  // look at the item after a failure too.
  HRESULT Add(IBaseFactory* factory, const VARIANT& data, CComPtr<IDispatch>& item) {
    return factory->AddItem(data, &item);
  }
  // Reads the flag from the factory object behind Factory(). It is checked after successes and
  // refusals alike, since a flag left set would show that an early return skipped the clean-up.
  bool Adding() { return FactoryObject().Adding(); }
};

TEST_F(TestFactoryTest, ANameCreatesTheTestAtOnceTrimmedWithTheDefaultsAndHandsOutTheRepliedTest) {
  CComPtr<IBaseFactory> folder = FolderFactory(7);
  // The reply is queued before AddItem because a plain name is posted inside that call. The ID 51
  // in it must match the test that AnswerTests describes on the next line.
  Server().Enqueue("PostTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "51"}})));
  AnswerTests({{51, {{"TS_NAME", "t1"}}}});
  CComPtr<IDispatch> item;
  ASSERT_EQ(Add(folder, _variant_t(u"  t1 "), item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostTest");
  ASSERT_EQ(posts.size(), 1u);
  // The whole record is compared, so an extra field fails as surely as a wrong one. "  t1 "
  // arrives as "t1", MANUAL and the logged-in user fill in for what the caller left out, and
  // SUBJECT is the 7 the factory was bound to.
  EXPECT_EQ(posts[0], (FieldItems{{"NAME", "t1"}, {"TYPE", "MANUAL"}, {"TESTER", KxToUtf8(UserName())}, {"SUBJECT", "7"}}));
  CComPtr<ITest3> test;
  ASSERT_EQ(item->QueryInterface(KxIidOf<ITest3>(), reinterpret_cast<void**>(&test)), S_OK);
  _variant_t id;
  ASSERT_EQ(test->get_ID(&id), S_OK);
  // The ID comes back as a VARIANT, so both sides are turned into text and the check does not
  // depend on whether it holds a number or a string.
  EXPECT_EQ(CBstr(id), CBstr(u"51"));
  EXPECT_FALSE(Adding()) << "the adding flag is cleared";
}

TEST_F(TestFactoryTest, AnExistingTestIsStillHandedOutWithItsErrorAndNoIdFailsTheCreation) {
  struct Case {
    const char* name;
    kxtest::WireAnswer answer;
    HRESULT expected;
    bool handedOut;
  } cases[] = {
      {"the test exists", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x8004041Fu), "The test exists.")}},
       KX_HR(0x8004041Fu), false},
      {"no id", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "0"}})), KX_HR(0x80041388u), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer is queued for each case because each AddItem is expected to post once. The first
    // answer is a server error, the second a well-formed record whose ID of 0 cannot name a test.
    Server().Enqueue("PostTest", c.answer);
    CComPtr<IDispatch> item;
    EXPECT_EQ(Add(Factory(), _variant_t(u"t2"), item), c.expected);
    // With ID 0 the server reports no error of its own, so the factory has to supply both the code
    // and the text.
    if (c.expected == KX_HR(0x80041388u)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
    }
    // Here a failure code and an item come back together. A caller must therefore release the item
    // even when the HRESULT says failure, which the CComPtr does at the end of each pass.
    if (c.expected == KX_HR(0x8004041Fu)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test exists.");
      EXPECT_TRUE(item) << "the existing test is handed out all the same";
    } else {
      EXPECT_FALSE(item);
    }
    EXPECT_FALSE(Adding());
  }
}

TEST_F(TestFactoryTest, RefusedItemDataSendsNothing) {
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  // With the escapes resolved, the listed characters are \/:"?'<>|*% and the text has to match
  // exactly.
  const std::u16string characters = u"The characters \\/:\"?'<>|*% are not allowed.";
  // Each row is item data that has to be turned down before any request goes out. An array carries
  // name, type, tester and subject in that order, so the five-element row is one too long and the
  // last row fails only on its fourth element.
  struct Case {
    const char* name;
    _variant_t data;
    HRESULT expected;
    std::u16string message;
  } cases[] = {
      {"empty", _variant_t(), E_INVALIDARG, u""},
      {"five elements", Array({_variant_t(u"a"), _variant_t(u"b"), _variant_t(u"c"), _variant_t(LONG{3}), _variant_t(u"e")}),
       KX_HR(0x80040501u), u"Wrong number of array elements."},
      {"a blank first element", Array({_variant_t(u""), _variant_t(u"MANUAL")}), E_INVALIDARG, u""},
      {"a blank name", _variant_t(u"   "), E_INVALIDARG, u""},
      {"a slash", _variant_t(u"a/b"), KX_HR(0x800413ECu), characters},
      {"the root subject", Array({_variant_t(u"n"), _variant_t(u"MANUAL"), _variant_t(u"bob"), _variant_t(plantest::kRootSubject)}),
       KX_HR(0x800413ECu), u"Cannot add\\move test directly to the root subject."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> item;
    EXPECT_EQ(Add(Factory(), c.data, item), c.expected);
    // An empty message means that only the code is compared. That applies to the three
    // E_INVALIDARG rows.
    if (!c.message.empty()) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
    EXPECT_FALSE(item);
    EXPECT_FALSE(Adding());
  }
  // The handler is installed only after the table has run, so none of the rows above can fail on
  // its account. The name "refused" breaks none of the rules in the table, which leaves the
  // handler's VARIANT_FALSE as the reason for the refusal.
  connection_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  CComPtr<IDispatch> item;
  EXPECT_EQ(Add(Factory(), _variant_t(u"refused"), item), KX_HR(0x80040708u)) << "a handler's refusal";
  // One count at the end covers all the rows and the handler's case, as nothing in this test may
  // post.
  EXPECT_EQ(Server().CallCount("PostTest"), 0u);
}

TEST_F(TestFactoryTest, TheLegacyTestToolIsRefusedAtOnceEvenWithoutAnOut) {
  CLoginInfo* login = ServerLink().LoginInfo();
  ASSERT_NE(login, nullptr);
  // ClientType() gives access to the login's own value, so this has to be a copy taken before the
  // assignment below changes it.
  const CBstr before = login->ClientType();
  login->ClientType() = CBstr(u"super@DZ-AUTOMATED");
  // The second pass hands in a null out pointer and still expects the tool's refusal, so the tool
  // has to be checked before the pointer is.
  for (bool withOut : {true, false}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(Factory()->AddItem(_variant_t(u"t"), withOut ? &item : nullptr), KX_HR(0x80040501u));
    // The code 0x80040501 also stands for a wrong number of array elements, so the text is what
    // tells the two refusals apart.
    EXPECT_EQ(kxtest::TakeErrorDescription(),
              u"You cannot create a test or business component from Drumlin in Tarnwell 11.0 or later.");
  }
  // The checks in the loop are EXPECTs, which carry on after a failure, so this line is still
  // reached. An ASSERT there would return early and leave the changed client type on the login.
  login->ClientType() = before;
  EXPECT_EQ(Server().CallCount("PostTest"), 0u);
}

TEST_F(TestFactoryTest, ABoundFactoryFetchesItsFolderAndHidingOnlyAfterAPrivilegedSwitch) {
  CComPtr<IBaseFactory> folder = FolderFactory(7);
  CComPtr<ITestFactory> tests;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<ITestFactory>(), reinterpret_cast<void**>(&tests)), S_OK);
  AnswerTests({{3, {{"TS_NAME", "a"}}}});
  CComPtr<IList> list;
  ASSERT_EQ(folder->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  std::vector<FieldItems> fetches = Requests("GetTestValue");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(ValueOf(fetches[0], "SUBJECT_ID"), "7");
  // ValueOf tells an empty field from one that was not sent: HAS_LINKAGE is in the request with no
  // value, while HIDING is not in it at all.
  EXPECT_EQ(ValueOf(fetches[0], "HAS_LINKAGE"), "");
  EXPECT_EQ(ValueOf(fetches[0], "HIDING"), "<absent>");

  // An ordinary user may neither read nor set the switch.
  VARIANT_BOOL ignore = VARIANT_FALSE;
  // Reading is refused with the same code as writing, so a caller cannot learn the switch's state
  // without the permission.
  EXPECT_EQ(tests->put_IgnoreDataHiding(VARIANT_TRUE), KX_HR(0x80040514u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(tests->get_IgnoreDataHiding(&ignore), KX_HR(0x80040514u));

  // A privileged session may.
  CLoginInfo* login = ServerLink().LoginInfo();
  // This points at the byte inside the login itself, so writing through it changes the session at
  // once. The old value is kept to be put back.
  BYTE* bypass = login->FieldCheckBypassFlag();
  const BYTE before = *bypass;
  *bypass = 1;
  EXPECT_EQ(tests->put_IgnoreDataHiding(VARIANT_TRUE), S_OK);
  EXPECT_EQ(tests->get_IgnoreDataHiding(&ignore), S_OK);
  EXPECT_EQ(ignore, VARIANT_TRUE);
  *bypass = before;
  // Releases the first list, since the address operator below needs an empty pointer.
  list = nullptr;
  // The bypass byte already has its old value again here, so the HIDING field that follows comes
  // from the switch stored in the factory and not from the session's present rights. The forced
  // refresh has to cause a second fetch.
  ASSERT_EQ(folder->NewList(CComBSTR(u"[force_refresh]"), &list), S_OK);
  fetches = Requests("GetTestValue");
  // Requests returns everything recorded so far, so the first fetch is still at index 0 and the
  // new one is at index 1.
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(ValueOf(fetches[1], "SUBJECT_ID"), "7");
  EXPECT_EQ(ValueOf(fetches[1], "HIDING"), "Y");
}

TEST_F(TestFactoryTest, RemovingSendsTheIdsToDeleteTest) {
  AnswerTests({{3, {{"TS_NAME", "a"}}}});
  // The reply names the deleted ids in the same IDS form as the request.
  Server().Enqueue("DeleteTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "3"}})));
  EXPECT_EQ(Factory()->RemoveItem(_variant_t(LONG{3})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> deletions = Requests("DeleteTest");
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_EQ(deletions[0], (FieldItems{{"IDS", "3"}}));
}

TEST_F(TestFactoryTest, VersionsCountsSearchAndTheGraphsThatAreNotBuilt) {
  CComPtr<IVersionedEntitiesFactory> versions;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versions)), S_OK);
  // The count travels as text in a field record, and the factory has to turn "4" into the LONG 4.
  Server().Enqueue("GetCheckedOutCount", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"VC_CHECKED_OUT_COUNT", "4"}})));
  LONG count = 0;
  ASSERT_EQ(versions->get_CheckedOutEntitiesCount(&count), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(count, 4);
  const std::vector<FieldItems> counts = Requests("GetCheckedOutCount");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0], (FieldItems{{"OBJTYPE", "10"}, {"TABLE_NAME", "TEST"}}));

  // A version Item cannot make answers Item's failure, not success.
  Global::RegisterEntityDataCreator(CKxBaseTest::kTypeCode, nullptr);
  CComPtr<IDispatch> version;
  // With a null creator registered for the type, no object can be built for test 99. ViewVersion
  // has to pass on that E_NOTIMPL with its text and leave the out pointer null.
  EXPECT_EQ(versions->ViewVersion(_variant_t(LONG{99}), 3, &version), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CKxBaseTest is not available.");
  EXPECT_FALSE(version);

  CComPtr<ISearchableFactory> search;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ISearchableFactory>(), reinterpret_cast<void**>(&search)), S_OK);
  // Starts as VARIANT_FALSE so that the true value checked below can only come from the call.
  VARIANT_BOOL searchable = VARIANT_FALSE;
  ASSERT_EQ(search->IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_TRUE) << "DESSTEPS alone is searchable";

  CComPtr<ITestFactory> tests;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ITestFactory>(), reinterpret_cast<void**>(&tests)), S_OK);
  // A raw pointer without a reference of its own, so the call has to overwrite it and must not
  // release what it finds there.
  IDispatch* graph = reinterpret_cast<IDispatch*>(tests.p);  // any non-null value the call must clear
  EXPECT_EQ(tests->BuildPerfGraph(CComBSTR(u"TS_STATUS"), CComBSTR(u""), 0, _variant_t(), _variant_t(), VARIANT_FALSE,
                                  VARIANT_FALSE, &graph),
            E_NOTIMPL);
  EXPECT_EQ(graph, nullptr);
}

// The main road over the loopback server: a test made by name, listed, renamed and posted.
TEST_F(TestFactoryTest, ATestMadeByNameIsListedRenamedAndPosted) {
  Server().Enqueue("PostTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "61"}})));
  // These values serve the new item, the list and the later edit, all for the same test 61.
  AnswerTests({{61, {{"TS_NAME", "Login"}, {"TS_TEST_VER_STAMP", "1"}}}});
  CComPtr<IDispatch> item;
  ASSERT_EQ(Factory()->AddItem(_variant_t(u"Login"), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IList> list;
  ASSERT_EQ(Factory()->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  _variant_t first;
  ASSERT_EQ(list->get_Item(1, &first), S_OK);
  // The type is checked first because pdispVal is only meaningful in a variant of type
  // VT_DISPATCH.
  ASSERT_EQ(first.vt, VT_DISPATCH);
  CComPtr<ITest3> test;
  ASSERT_EQ(first.pdispVal->QueryInterface(KxIidOf<ITest3>(), reinterpret_cast<void**>(&test)), S_OK);
  // Queued before the rename because changing a stored test involves a lock. The reply nests one
  // record in another under the key TEST_61, table and id together, and names the current user as
  // the holder, so the lock counts as the session's own.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                     {{"TEST_61", kxtest::WriteFieldRecord({{"LOCKED", "Y"}, {"LK_USER", KxToUtf8(UserName())},
                                                                            {"LK_LOCK_TIME_OUT", "1"}})}})));
  ASSERT_EQ(test->put_Name(CComBSTR(u"Login 2")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  Server().Enqueue("PostTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "61"}})));
  ASSERT_EQ(test->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostTest");
  // The first post is the creation by AddItem and the second is the rename, so the checks below
  // read index 1.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(ValueOf(posts[1], "METHOD"), "POST");
  // NEW_VALUES is itself a field record packed into one value, so it has to be unpacked before
  // TS_NAME can be looked up.
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(ValueOf(posts[1], "NEW_VALUES")), "TS_NAME"), "Login 2");
}

using kxtest::GraphBuilderDouble;

// Kept at namespace scope because the maker below is a plain function and can carry no state. The
// test fills it before any graph is asked for and reads the recorded calls from it afterwards.
CComPtr<GraphBuilderDouble> g_graphs;
HRESULT MakeGraphs(const CRemApiLinkXPtr&, IDispatch** builder) {
  *builder = static_cast<IGraphBuilder*>(g_graphs.p);
  // The caller receives a reference of its own, as COM expects of an out pointer. Without this the
  // caller's release would use up the one held by g_graphs.
  g_graphs->AddRef();
  return S_OK;
}

TEST_F(TestFactoryTest, TheProgressGraphIsTheTestModulesByHistoryAndWantsAFilter) {
  g_graphs = kxtest::MakeFake<GraphBuilderDouble>();
  // From here on the factory gets the double whenever it asks for a graph builder, so g_graphs
  // must already be set.
  testSeams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::GraphBuilder, &MakeGraphs);
  CComPtr<ITestFactory> tests;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ITestFactory>(), reinterpret_cast<void**>(&tests)), S_OK);
  CComPtr<IDispatch> filter;
  ASSERT_EQ(Factory()->get_Filter(&filter), S_OK);
  // Both values must lead to the same settings, so neither the skip arguments nor the 10 may show
  // up in what the graph is given.
  for (LONG skip : {0, 7}) {
    SCOPED_TRACE(skip);
    CComPtr<IDispatch> graph;
    ASSERT_EQ(tests->BuildProgressGraph(CComBSTR(u"TS_STATUS"), CComBSTR(u"TS_STEPS"), skip, skip, 10,
                                        _variant_t(static_cast<IDispatch*>(filter)), _variant_t(u"2026-01-01"),
                                        VARIANT_FALSE, VARIANT_FALSE, &graph),
              S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_TRUE(graph);
    // Fatal, because the checks below go through this pointer.
    ASSERT_TRUE(g_graphs->made);
    // Property numbers with their values in the order they were set. The vectors are compared in
    // order, so setting 2 before 3 would fail.
    const std::vector<std::pair<LONG, _variant_t>> expected = {{1, _variant_t(u"TS_STATUS")},
                                                               {3, _variant_t(u"2026-01-01")},
                                                               {2, _variant_t(u"TS_STEPS")},
                                                               {12, _variant_t(u"")}};
    EXPECT_EQ(g_graphs->made->set, expected);
    EXPECT_TRUE(g_graphs->made->filtered);
  }
  // One entry for each pass of the loop, so every call asks the builder once.
  EXPECT_EQ(g_graphs->asked, (std::vector<std::pair<LONG, LONG>>{{1, 2}, {1, 2}})) << "test planning, progress";
  CComPtr<IDispatch> graph;
  // The fourth argument is an empty variant where a filter object is wanted. The trend graph has
  // to refuse it and leave the out pointer null.
  EXPECT_EQ(tests->BuildTrendGraph(CComBSTR(u"TS_STATUS"), CComBSTR(u""), 10, _variant_t(), _variant_t(), VARIANT_FALSE,
                                   VARIANT_FALSE, &graph),
            E_INVALIDARG)
      << "no filter object";
  EXPECT_FALSE(graph);
  // Drops the global reference so that the double does not live on after this test.
  g_graphs = nullptr;
}

TEST_F(TestFactoryTest, TheInternalFaceBindsReadsRepliesAndMakesListsOfThem) {
  CComPtr<ITestFactoryInternal> internal;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ITestFactoryInternal>(), reinterpret_cast<void**>(&internal)), S_OK);

  // A list of a reply's tests, without asking the server for them.
  VARIANT list;
  // The reply text carries tests 3 and 5 with their names, which is all the list needs. The second
  // argument is the filter text that goes with it.
  ASSERT_EQ(internal->ListFromReply(CBstr(Reply({{3, {{"TS_NAME", "a"}}}, {5, {{"TS_NAME", "b"}}}}).c_str()),
                                    CBstr(u"[Filter]{TS_NAME:a or b}"), &list),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(list.vt, VT_DISPATCH);
  CComPtr<IList> tests;
  ASSERT_EQ(list.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&tests)), S_OK);
  // The list lives on through the reference that QueryInterface gave to tests, so the variant can
  // give up its own here.
  VariantClear(&list);
  LONG count = 0;
  ASSERT_EQ(tests->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  _variant_t second;
  // List positions start at 1, so item 2 is the reply's second test, with ID 5 and the name "b".
  ASSERT_EQ(tests->get_Item(_variant_t(LONG{2}), &second), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITest> five;
  ASSERT_EQ(second.pdispVal->QueryInterface(KxIidOf<ITest>(), reinterpret_cast<void**>(&five)), S_OK);
  CComBSTR name;
  ASSERT_EQ(five->get_Name(&name), S_OK);
  EXPECT_EQ(KxBstrText(name), CBstr(u"b"));
  EXPECT_EQ(Server().CallCount("GetTestValue"), 0u) << "the reply's values are cached";
  EXPECT_EQ(internal->ListFromReply(CBstr(u""), CBstr(u""), nullptr), E_POINTER);

  // A reply read later brings the cached test up to date.
  ASSERT_EQ(internal->ReadListReply(CBstr(Reply({{5, {{"TS_NAME", "renamed"}}}}).c_str())), S_OK);
  // Frees the first name before get_Name writes a new string into the same variable.
  name.Empty();
  ASSERT_EQ(five->get_Name(&name), S_OK);
  // The object was obtained before the second reply was read, so it has to look at the shared
  // cached values and not at a copy of its own.
  EXPECT_EQ(KxBstrText(name), CBstr(u"renamed"));
  EXPECT_EQ(Server().CallCount("GetTestValue"), 0u);

  // Bound to a subject folder through the face, the factory lists that folder.
  CComPtr<CTestFactory> made;
  // Built directly and not through Factory(), so that it starts out bound to nothing. Init sets
  // its type and table, and only InitializeFactory gives it an owner and a link.
  ASSERT_EQ(KxCreate<CTestFactory>(&made), S_OK);
  static_cast<void>(made->Init(CKxBaseTest::kTypeCode, CKxBaseTest::kTable));
  CComPtr<ITestFactoryInternal> unbound;
  ASSERT_EQ(made->QueryInterface(KxIidOf<ITestFactoryInternal>(), reinterpret_cast<void**>(&unbound)), S_OK);
  ASSERT_EQ(unbound->InitializeFactory(1, _variant_t(LONG{7}), VARIANT_FALSE, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The owner's type 1 with the key 7 has to be recognised as a subject folder, which is what sets
  // the subject id.
  EXPECT_EQ(made->SubjectId(), 7);
  CComPtr<IBaseFactory> folder;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&folder)), S_OK);
  AnswerTests({{3, {{"TS_NAME", "a"}}}});
  CComPtr<IList> listed;
  ASSERT_EQ(folder->NewList(CComBSTR(u""), &listed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> fetches = Requests("GetTestValue");
  // No fetch was counted earlier in this test, so this single one belongs to the folder's list.
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(ValueOf(fetches[0], "SUBJECT_ID"), "7");
}

}  // namespace
