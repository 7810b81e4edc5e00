// The test-set factory: AddItem in its forms and its refusals, the deletion that spares the
// default test set, the list fetch of a folder's factory and of the connection's, and the graphs
// by test set id.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection/project_object_makers.h"
#include "framework_seams_doubles.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "test_lab_fixture.h"

namespace {

using kxtest::FieldItems;
using labtest::Array;
using labtest::TestLabTest;

// The low word 0x13EC is decimal 5100. The tests expect this code when a name contains a forbidden
// character or is the reserved name Default; a blank name gets E_INVALIDARG instead.
constexpr HRESULT kFactoryInvalidParam = KX_HR(0x800413ECu);  // 5100

// The connection's item events, with the added items counted.
class AddCountingConnection : public fieldvalues::RecordingConnection {
 public:
  // It counts without calling the base, so an added item shows up in the counter and not in the
  // recorded events. The tests use the two separately: events tell that an item was offered, the
  // counter that it was really created.
  void Fire_OnAddItem(BSTR, VARIANT) override { ++added; }
  int added = 0;
};

// Replaces the base fixture's connection with the counting one for the length of each test, so
// that a handler's answer and both kinds of item event can be scripted and observed.
class TestSetFactoryTest : public TestLabTest {
 protected:
  void SetUp() override {
    TestLabTest::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so it has to be
    // checked here before the context is used.
    if (HasFatalFailure()) return;
    ServerLink().Context()->SetConnection(&events_);
  }
  void TearDown() override {
    // The base connection goes back first because events_ belongs to this derived class and is
    // destroyed before the base part; the context would otherwise keep a pointer to a dead object.
    // The context can be null when the base set-up failed early.
    if (ServerLink().Context()) ServerLink().Context()->SetConnection(&connection_);
    TestLabTest::TearDown();
  }
  bool Adding() { return FactoryObject().Adding(); }
  // Matches on the prefix, so an offer counts whatever text follows the table name, "OnAddingItem
  // CYCLE object" among them. Events of other kinds or other tables are passed over.
  size_t AddingEvents() {
    size_t count = 0;
    for (const std::u16string& event : events_.events)
      if (event.rfind(u"OnAddingItem CYCLE", 0) == 0) ++count;
    return count;
  }

  AddCountingConnection events_;
};

TEST_F(TestSetFactoryTest, ANameCreatesTheTestSetInTheFactorysFolderTrimmedAndHandsOutTheRepliedOne) {
  CComPtr<IBaseFactory> folder = FolderFactory(12);
  // Both answers must be queued before AddItem, which posts the name and then reads the stored
  // test set within the one call. The reply's ID 51 is the same id the fetch answer describes.
  Server().Enqueue("PostTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "51"}})));
  AnswerTestSets({{51, {{"CY_CYCLE", "Smoke"}}}});
  CComPtr<IDispatch> item;
  ASSERT_EQ(folder->AddItem(_variant_t(u"  Smoke  "), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(AddingEvents(), 1u);
  EXPECT_EQ(events_.added, 1);
  const std::vector<FieldItems> posts = Requests("PostTestSet");
  ASSERT_EQ(posts.size(), 1u);
  // In the request the ID field carries the new name, not a number: "  Smoke  " goes out as
  // "Smoke", and the folder 12 comes from the factory, as the caller passed none.
  EXPECT_EQ(posts[0], (FieldItems{{"FOLDER", "12"}, {"ID", "Smoke"}}));
  CComPtr<ITestSet3> testSet;
  ASSERT_EQ(item->QueryInterface(KxIidOf<ITestSet3>(), reinterpret_cast<void**>(&testSet)), S_OK);
  _variant_t id;
  ASSERT_EQ(testSet->get_ID(&id), S_OK);
  // The id is the one in the server's reply, which shows that the object handed out is the stored
  // test set and not one built from the caller's name.
  EXPECT_EQ(CBstr(id), CBstr(u"51"));
  CComBSTR name;
  ASSERT_EQ(testSet->get_Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Smoke");
  const std::vector<FieldItems> fetches = Requests("GetTestSetValue");
  ASSERT_FALSE(fetches.empty());
  // ValueOf gives "<absent>" for a field that was not sent, so an empty string here means
  // HAS_LINKAGE was sent with no value.
  EXPECT_EQ(ValueOf(fetches.back(), "HAS_LINKAGE"), "");
  EXPECT_FALSE(Adding()) << "the adding flag is cleared";
}

// The second array element is the folder. A missing element and the value 0 both become -2, while
// 9 is sent unchanged. The connection's factory is used, so no folder of its own can fill the gap.
TEST_F(TestSetFactoryTest, AnArrayNamesTheTestSetAndItsFolderBelowOneIsTheUnattachedFolder) {
  struct Case {
    const char* name;
    _variant_t data;
    const char* folder;
  } cases[] = {
      {"a name alone, no folder", Array({_variant_t(u"Nightly")}), "-2"},
      {"a name and folder 9", Array({_variant_t(u"Nightly"), _variant_t(LONG{9})}), "9"},
      {"a name and the root", Array({_variant_t(u"Nightly"), _variant_t(LONG{0})}), "-2"},
  };
  LONG id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the calls of the case before, so that exactly one post can be expected each time
    // round.
    Server().ClearCalls();
    // The ids run 61, 62, 63, which gives each case a reply and a stored test set of its own.
    ++id;
    Server().Enqueue("PostTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", std::to_string(id)}})));
    AnswerTestSets({{id, {{"CY_CYCLE", "Nightly"}}}});
    CComPtr<IDispatch> item;
    ASSERT_EQ(Factory()->AddItem(c.data, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> posts = Requests("PostTestSet");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], (FieldItems{{"FOLDER", c.folder}, {"ID", "Nightly"}}));
  }
}

// Each case must fail before anything is posted, yet after OnAddingItem has fired once. No
// PostTestSet answer is queued, and the call count at the end covers the loop and both handler
// refusals together.
TEST_F(TestSetFactoryTest, RefusedItemDataSendsNothing) {
  const std::u16string characters = u"The characters \\^,\"* are not allowed.";
  struct Case {
    const char* name;
    _variant_t data;
    HRESULT expected;
    std::u16string message;
    size_t addingEvents;  // OnAddingItem is fired before the data is read
  } cases[] = {
      {"three elements", Array({_variant_t(u"a"), _variant_t(LONG{3}), _variant_t(LONG{4})}), KX_HR(0x80040501u),
       u"Wrong number of array elements.", 1},
      {"no elements", Array({}), KX_HR(0x80040501u), u"Wrong number of array elements.", 1},
      {"a number", _variant_t(LONG{3}), E_INVALIDARG, u"", 1},
      {"empty", _variant_t(), E_INVALIDARG, u"", 1},
      {"a blank name", _variant_t(u"   "), E_INVALIDARG, u"", 1},
      {"a comma", _variant_t(u"a,b"), kFactoryInvalidParam, characters, 1},
      {"a caret", _variant_t(u"a^b"), kFactoryInvalidParam, characters, 1},
      {"an asterisk in an array", Array({_variant_t(u"a*")}), kFactoryInvalidParam, characters, 1},
      {"the default name", _variant_t(u"Default"), kFactoryInvalidParam,
       u"There is always one 'Default' test set in the project", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is per case; without clearing, the second case would see two offers instead of
    // one.
    events_.events.clear();
    CComPtr<IDispatch> item;
    EXPECT_EQ(Factory()->AddItem(c.data, &item), c.expected);
    // An empty message means that the text is left unchecked for this case, not that an empty
    // description is expected.
    if (!c.message.empty()) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
    EXPECT_EQ(AddingEvents(), c.addingEvents);
    EXPECT_FALSE(item);
    // A refusal has to clear the adding flag just as a success does, or the factory would still
    // claim to be adding when the next case starts.
    EXPECT_FALSE(Adding());
  }
  // Installed only after the loop, because from here on every offer is turned down and the data
  // checks above would no longer decide the result. The name "refused" is valid in itself, so the
  // error can come only from the handler.
  events_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  CComPtr<IDispatch> item;
  EXPECT_EQ(Factory()->AddItem(_variant_t(u"refused"), &item), KX_HR(0x80040708u)) << "a handler's refusal";
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  VARIANT none;
  // VT_NULL asks for a new, unposted test set instead of naming one. Only the type tag is set,
  // since a null variant has no value to read.
  none.vt = VT_NULL;
  EXPECT_EQ(Factory()->AddItem(none, &item), KX_HR(0x80040708u)) << "a handler's refusal of a new test set";
  EXPECT_FALSE(item);
  EXPECT_EQ(Server().CallCount("PostTestSet"), 0u);
  EXPECT_EQ(events_.added, 0);
}

// Here the post does go out and is answered, but an ID of 0 or -1 is not accepted as that of a
// created test set. The caller gets an error and no object, the adding flag is cleared, and the
// added event does not fire.
TEST_F(TestSetFactoryTest, AnAnswerWithoutAnIdFailsTheCreation) {
  for (const char* id : {"0", "-1"}) {
    SCOPED_TRACE(id);
    Server().Enqueue("PostTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", id}})));
    CComPtr<IDispatch> item;
    EXPECT_EQ(Factory()->AddItem(_variant_t(u"Smoke"), &item), KX_HR(0x80041388u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
    EXPECT_FALSE(item);
    EXPECT_FALSE(Adding());
  }
  EXPECT_EQ(events_.added, 0);
}

TEST_F(TestSetFactoryTest, ANewTestSetOfAFolderFactoryIsOfferedAndKeepsItsFolder) {
  CComPtr<ITestSet3> testSet = NewTestSet(FolderFactory(12));
  ASSERT_TRUE(testSet);
  EXPECT_EQ(AddingEvents(), 1u);
  // The offer is also the last event recorded, so no further recorded event follows it for a test
  // set that has not been posted.
  EXPECT_EQ(events_.events.back(), u"OnAddingItem CYCLE object");
  LONG folder = 0;
  // The folder is already readable before any post, so it must have come from the factory that
  // made the object.
  ASSERT_EQ(testSet->get_FolderId(&folder), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(folder, 12);
  EXPECT_EQ(Server().CallCount("PostTestSet"), 0u) << "posting it is the caller's business";
}

// The id 0 marks the default test set, as a number or as text. A single 0 in an array refuses the
// whole call: with 3 and 0, test set 3 is not deleted either.
TEST_F(TestSetFactoryTest, TheDefaultTestSetIsNeverDeletedAndOtherIdsGoToTheServerAsGiven) {
  AnswerTestSets({{3, {{"CY_CYCLE", "a"}}}, {5, {{"CY_CYCLE", "b"}}}});
  const struct {
    const char* name;
    _variant_t ids;
  } refused[] = {{"3 and 0", Array({_variant_t(LONG{3}), _variant_t(LONG{0})})},
                 {"0 alone", _variant_t(LONG{0})},
                 {"0 as a text", _variant_t(u"0")}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Factory()->RemoveItem(c.ids), KX_HR(0x80040566u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Failed to remove 'default' test set");
  }
  // Checked before the permitted deletion, as that one adds a call of its own.
  EXPECT_EQ(Server().CallCount("DeleteTestSet"), 0u);
  Server().Enqueue("DeleteTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "3,5"}})));
  ASSERT_EQ(Factory()->RemoveItem(Array({_variant_t(LONG{3}), _variant_t(LONG{5})})), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> deletions = Requests("DeleteTestSet");
  ASSERT_EQ(deletions.size(), 1u);
  // Several ids travel in one request, joined by commas in the order given, so 3 and 5 become
  // "3,5".
  EXPECT_EQ(deletions[0], (FieldItems{{"IDS", "3,5"}}));
}

// A folder value of -1 in the table selects the connection's factory. The filter's own fields come
// first in the request and the factory's are appended, so only the tail of the field names is
// compared, in order.
TEST_F(TestSetFactoryTest, AFolderFactoryListsItsFolderWithTheLinkageAndTheRelatedData) {
  struct Case {
    const char* name;
    LONG folder;
    std::vector<std::string> tail;
  } cases[] = {
      {"folder 12", 12, {"FOLDER", "HAS_LINKAGE", "INCLUDE_RELATED_DATA"}},
      {"the connection's", -1, {"HAS_LINKAGE", "INCLUDE_RELATED_DATA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearCalls();
    // An empty answer is enough, because the test looks at the request and not at the listed
    // items.
    AnswerTestSets({});
    CComPtr<IBaseFactory> factory = c.folder == -1 ? Factory() : FolderFactory(c.folder);
    CComPtr<IDispatch> filterObject;
    ASSERT_EQ(factory->get_Filter(&filterObject), S_OK);
    CComPtr<IKxFilter> filter;
    ASSERT_EQ(filterObject->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&filter)), S_OK);
    ASSERT_EQ(filter->put_Filter(CComBSTR(u"CY_STATUS"), CComBSTR(u"Open")), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IList> list;
    ASSERT_EQ(filter->NewList(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> fetches = Requests("GetTestSetValue");
    ASSERT_EQ(fetches.size(), 1u);
    const std::vector<std::string> names = Names(fetches[0]);
    // Guards the iterator arithmetic below, which would step before the beginning if fewer names
    // than the tail were sent.
    ASSERT_GE(names.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(c.tail.size()), names.end()), c.tail);
    EXPECT_EQ(ValueOf(fetches[0], "FOLDER"), c.folder == -1 ? "<absent>" : "12");
    EXPECT_EQ(ValueOf(fetches[0], "HAS_LINKAGE"), "");
    EXPECT_EQ(ValueOf(fetches[0], "INCLUDE_RELATED_DATA"), "");
    EXPECT_NE(ValueOf(fetches[0], "IDS"), "<absent>") << "the framework's filter request comes first";
  }
}

// Supporting an interface and offering error information for it are different things: the factory
// does hand out ITestSetFactory2, as the graph test relies on, yet answers S_FALSE for it here.
TEST_F(TestSetFactoryTest, ErrorInformationIsOfferedForThreeInterfacesOnly) {
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  const struct {
    const char* name;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"ITestSetFactory", KxIidOf<ITestSetFactory>(), S_OK},
      {"ISupportEntitySubtypes", KxIidOf<ISupportEntitySubtypes>(), S_OK},
      {"_ISupportGetChildrenLists", KxIidOf<_ISupportGetChildrenLists>(), S_OK},
      {"ITestSetFactory2", KxIidOf<ITestSetFactory2>(), S_FALSE},
      {"IBaseFactory", KxIidOf<IBaseFactory>(), S_FALSE},
      {"IMailableFactory", KxIidOf<IMailableFactory>(), S_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(c.iid), c.expected);
  }
}

TEST_F(TestSetFactoryTest, TheGraphsAreOfTheTestExecutionModuleByTestSetIdWithTheProjectsLast) {
  CComPtr<ITestSetFactory2> sets;
  ASSERT_EQ(Factory()->QueryInterface(KxIidOf<ITestSetFactory2>(), reinterpret_cast<void**>(&sets)), S_OK);
  CComPtr<IDispatch> graph;
  // This call has to come before the builder is installed, since it checks what happens without
  // one.
  EXPECT_EQ(sets->BuildSummaryGraph(4, CComBSTR(u"CY_STATUS"), CComBSTR(u""), CComBSTR(u""), 10, _variant_t(),
                                    VARIANT_FALSE, VARIANT_FALSE, &graph),
            E_NOTIMPL)
      << "no graph builder installed";
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The graph builder is not available.");

  CComPtr<kxtest::GraphBuilderDouble> graphs = InstallGraphBuilder();
  CComPtr<IDispatch> filter;
  ASSERT_EQ(Factory()->get_Filter(&filter), S_OK);
  const _variant_t fullPath(SHORT{-1});
  // Each row gives a call, a graph number, the values expected by index, and a flag that is true
  // only where a filter is passed. Index 5 holds the test set id and index 12 the project list,
  // which is empty for the single-project graphs.
  ExpectGraphs(*graphs, {
      {"summary",
       [&](IDispatch** out) {
         return sets->BuildSummaryGraph(4, CComBSTR(u"CY_STATUS"), CComBSTR(u"CY_CYCLE"), CComBSTR(u"S"), 10,
                                        _variant_t(static_cast<IDispatch*>(filter)), VARIANT_FALSE, VARIANT_FALSE,
                                        out);
       },
       0,
       {{0, _variant_t(u"CY_STATUS")}, {1, _variant_t(u"CY_CYCLE")}, {2, _variant_t(u"S")}, {5, _variant_t(LONG{4})},
        {12, _variant_t(u"")}},
       true},
      {"progress by history, the full path asked",
       [&](IDispatch** out) {
         // VARIANT_TRUE for the full path adds the value -1 at index 9, an entry the other rows do
         // not list.
         return sets->BuildProgressGraph(4, CComBSTR(u"CY_CYCLE"), CComBSTR(u"S"), 1, 2, 10, _variant_t(),
                                         _variant_t(u"2026-01-01"), VARIANT_FALSE, VARIANT_TRUE, out);
       },
       2,
       {{1, _variant_t(u"CY_CYCLE")}, {5, _variant_t(LONG{4})}, {3, _variant_t(u"2026-01-01")}, {2, _variant_t(u"S")},
        {9, fullPath}, {12, _variant_t(u"")}},
       false},
      {"multi-project progress",
       [&](IDispatch** out) {
         // The project list "P1,P2" reaches index 12, where the single-project calls have an empty
         // text, and the id 7 still goes to index 5.
         return sets->BuildMultiProjectProgressGraph(7, CComBSTR(u"G"), CComBSTR(u"S"), CComBSTR(u"P1,P2"), 0, 1, 2, 10,
                                                     _variant_t(), _variant_t(u"d"), VARIANT_FALSE, VARIANT_FALSE,
                                                     out);
       },
       2,
       {{1, _variant_t(u"G")}, {5, _variant_t(LONG{7})}, {3, _variant_t(u"d")}, {2, _variant_t(u"S")},
        {12, _variant_t(u"P1,P2")}},
       false},
      {"trend, a full path that is not VARIANT_TRUE",
       [&](IDispatch** out) {
         // VARIANT_TRUE is -1, so a VARIANT_BOOL of 1 is nonzero but not equal to it, and no full
         // path entry is expected at index 9.
         return sets->BuildTrendGraph(4, CComBSTR(u"CY_CYCLE"), CComBSTR(u"S"), 10, _variant_t(), _variant_t(u"d"),
                                      VARIANT_FALSE, VARIANT_BOOL{1}, out);
       },
       3,
       {{1, _variant_t(u"CY_CYCLE")}, {5, _variant_t(LONG{4})}, {3, _variant_t(u"d")}, {2, _variant_t(u"S")},
        {12, _variant_t(u"")}},
       false},
  });
  // The pointer is borrowed and holds no reference of its own, so nothing needs releasing once the
  // call has overwritten it.
  IDispatch* kept = reinterpret_cast<IDispatch*>(sets.p);  // any non-null value the call must clear
  EXPECT_EQ(sets->BuildPerfGraph(4, CComBSTR(u""), CComBSTR(u""), 10, _variant_t(), _variant_t(), VARIANT_FALSE,
                                 VARIANT_FALSE, &kept),
            E_NOTIMPL);
  EXPECT_EQ(kept, nullptr);
  // A null out pointer is reported as E_POINTER, ahead of the E_NOTIMPL that the same call gives
  // otherwise.
  EXPECT_EQ(sets->BuildPerfGraph(4, nullptr, nullptr, 10, _variant_t(), _variant_t(), VARIANT_FALSE, VARIANT_FALSE,
                                 nullptr),
            E_POINTER);
}

}  // namespace
