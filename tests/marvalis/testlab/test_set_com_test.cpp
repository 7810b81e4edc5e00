// The test set's COM face: the interfaces its map answers and those it leaves to its extension
// objects, error information, the log name of each member, late binding, the kept defect-link
// factory, the members whose objects are not built yet, and the test set's graphs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection/disp_cache.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "connection/project_object_makers.h"
#include "connection/remapi_context.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/extension_service_provider.h"
#include "stub_extension_double.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/log_capture.h"
#include "test_lab_fixture.h"

namespace {

using labtest::TestLabTest;

// An id no class of the object model answers.
constexpr IID kOnlyTheExtension = {0x5c1e27a0, 0x41d2, 0x4b8e, {0x9a, 0x13, 0x7e, 0x22, 0x0d, 0x4c, 0x61, 0xf8}};

class TestSetComTest : public TestLabTest {
 protected:
  // The reply is scripted before the item is fetched. The tests below rely on these values: id 9,
  // name Smoke and folder 4.
  CComPtr<ITestSet3> Stored() {
    AnswerTestSets({{9, {{"CY_CYCLE", "Smoke"}, {"CY_FOLDER_ID", "4"}, {"CY_CYCLE_VER_STAMP", "3"}}}});
    return TestSet(9);
  }
};

// S_FALSE is a success code too, so the answers are compared exactly and not with SUCCEEDED.
// Seventeen interfaces are listed: all can be queried, twelve report error information, and five,
// ITestSet3 and IDispatch among them, do not.
TEST_F(TestSetComTest, TheMapAnswersTheTestSetsInterfacesAndErrorInformationForTwelveOfThem) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(testSet->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  const struct {
    kxtest::NamedIid iid;
    HRESULT errorInfo;
  } answered[] = {
      {KX_NAMED_IID(ITestSet), S_OK},         {KX_NAMED_IID(ITestSet2), S_OK},
      {KX_NAMED_IID(IBaseField3), S_OK},      {KX_NAMED_IID(IBaseField2), S_OK},
      {KX_NAMED_IID(IBaseField), S_OK},       {KX_NAMED_IID(_IBaseField), S_OK},
      {KX_NAMED_IID(IMailableEntity), S_OK},  {KX_NAMED_IID(IObjectLockingSupport), S_OK},
      {KX_NAMED_IID(ILinkable), S_OK},        {KX_NAMED_IID(IAuditable), S_OK},
      {KX_NAMED_IID(IBaseFieldEx), S_OK},     {KX_NAMED_IID(ISubtypedEntity), S_OK},
      {KX_NAMED_IID(ITestSet3), S_FALSE},     {KX_NAMED_IID(IBaseField4), S_FALSE},
      {KX_NAMED_IID(IObjectLockingSupport2), S_FALSE}, {KX_NAMED_IID(_IBaseFieldInternal2), S_FALSE},
      {KX_NAMED_IID(IDispatch), S_FALSE},
  };
  for (const auto& c : answered) {
    SCOPED_TRACE(c.iid.name);
    // Declared inside the loop so that the reference from one query is released before the next.
    CComPtr<IUnknown> part;
    EXPECT_EQ(testSet->QueryInterface(c.iid.iid, reinterpret_cast<void**>(&part)), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(c.iid.iid), c.errorInfo);
  }
  CComPtr<IUnknown> none;
  // One pointer serves both queries because each is expected to fail and leave nothing to release.
  // The second is the counterpart of the next test, where the same id is answered once an
  // extension is registered.
  EXPECT_EQ(testSet->QueryInterface(KxIidOf<ITestSetFactory>(), reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(testSet->QueryInterface(kOnlyTheExtension, reinterpret_cast<void**>(&none)), E_NOINTERFACE)
      << "no extension registered";
}

TEST_F(TestSetComTest, AnInterfaceTheTestSetLacksIsAskedOfItsExtensionObjects) {
  // Declared first so that it is destroyed last among the locals, after the registry reference,
  // the provider and the test set pointers.
  stubtest::RegisteredEntityFormExtension registered;
  stubtest::ResetEntityScript();
  labSeams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
  CComPtr<stubtest::LevelDataProvider> provider = kxtest::MakeFake<stubtest::LevelDataProvider>();
  provider->entityCodes.push_back(CKxBaseTestSet::kTypeCode);
  // The provider is in the registry, and the registry marked loaded, before Stored fetches the
  // test set, so the extension is already known when the item is made.
  CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
  registry.AddProvider(u"lab", nullptr, static_cast<IExtensionDataProvider*>(provider.p));
  registry.SetLoaded(true);
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  stubtest::EntityScript().alsoAnswers.push_back(kOnlyTheExtension);
  // Cleared after the fetch, so that only the queries below are counted and not those made while
  // the test set was being built.
  stubtest::EntityScript().asked.clear();
  CComPtr<IUnknown> own;
  ASSERT_EQ(testSet->QueryInterface(KxIidOf<ITestSet2>(), reinterpret_cast<void**>(&own)), S_OK);
  // A raw pointer, because the next check compares the address itself with the one the extension
  // recorded.
  void* answer = nullptr;
  ASSERT_EQ(testSet->QueryInterface(kOnlyTheExtension, &answer), S_OK);
  EXPECT_EQ(answer, stubtest::EntityScript().answered) << "the extension's own answer";
  // Gives back the reference that the successful query added; no smart pointer holds it.
  static_cast<IUnknown*>(answer)->Release();
  bool offeredOwn = false;
  bool offeredLacking = false;
  // Looks for two particular ids and does not compare the whole list, so other questions put to
  // the extension do not matter.
  for (const IID& asked : stubtest::EntityScript().asked) {
    offeredOwn = offeredOwn || asked == KxIidOf<ITestSet2>();
    offeredLacking = offeredLacking || asked == kOnlyTheExtension;
  }
  EXPECT_FALSE(offeredOwn) << "the test set answers its own interfaces itself";
  EXPECT_TRUE(offeredLacking);
  testSet = nullptr;
  own = nullptr;
  // The test set and its extension objects go before the extension class and the registry.
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  // The fixture's TearDown empties this cache as well, but it runs after this body has ended and
  // the extension registration has gone. That would be too late for a cached test set that still
  // holds extension objects.
  if (CDispCache* cache = project->FindObjectCache(u"CYCLE")) cache->Empty();
  registry.Clear();
  stubtest::ResetEntityScript();
}

// Table-driven: each row calls one member and gives the log name expected of it. An empty message
// means success, any other means E_NOTIMPL with exactly that text. The lambdas capture testSet by
// reference, which holds because they run inside this test.
TEST_F(TestSetComTest, EachMemberWritesOneRecordUnderItsOwnNameAndTheUnbuiltOnesSaySo) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> call;
    const char16_t* log;
    std::u16string message;  // empty: the member answers
  } cases[] = {
      {"TSTestFactory", [&](IDispatch** out) { return testSet->get_TSTestFactory(out); }, u"get_TSTestFactory",
       u""},
      {"ConditionFactory", [&](IDispatch** out) { return testSet->get_ConditionFactory(out); },
       u"get_ConditionFactory", u"The condition factory of a test set is not available yet."},
      {"ExecutionSettings", [&](IDispatch** out) { return testSet->get_ExecutionSettings(out); },
       u"get_ExecutionSettings", u"The execution settings of a test set is not available yet."},
      {"TestDefaultExecutionSettings", [&](IDispatch** out) { return testSet->get_TestDefaultExecutionSettings(out); },
       u"get_TestDefaultExecutionSettings",
       u"The default execution settings of a test set's tests is not available yet."},
      {"ExecEventNotifyByMailSettings",
       [&](IDispatch** out) { return testSet->get_ExecEventNotifyByMailSettings(out); },
       u"get_ExecEventNotifyByMailSettings", u"The execution mail settings of a test set is not available yet."},
      {"ExecutionReportSettings", [&](IDispatch** out) { return testSet->get_ExecutionReportSettings(out); },
       u"get_ExecutionReportSettings", u"The execution report settings of a test set is not available yet."},
      {"StartExecution", [&](IDispatch** out) { return testSet->StartExecution(CComBSTR(u""), out); },
       u"StartExecution", u"Starting an execution is not available yet."},
      {"Name",
       [&](IDispatch**) {
         // This row and the FolderId row have no object to return, so they ignore the parameter
         // and leave out as it was.
         CComBSTR name;
         return testSet->get_Name(&name);
       },
       u"get_Name", u""},
      {"FolderId",
       [&](IDispatch**) {
         LONG folder = 0;
         return testSet->get_FolderId(&folder);
       },
       u"get_FolderId", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row, so the records of earlier rows cannot count towards this one.
    kxtest::LogCapture log;
    IDispatch* out = reinterpret_cast<IDispatch*>(testSet.p);  // any non-null value a refusal must clear
    const HRESULT hr = c.call(&out);
    // On success out is either a new object, as for TSTestFactory, or still the starting value, as
    // for Name. The comparison below keeps that starting value from being released, since it
    // carries no reference of its own.
    if (c.message.empty()) {
      EXPECT_EQ(hr, S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
      // An object the member handed out goes back.
      if (SUCCEEDED(hr) && out && out != reinterpret_cast<IDispatch*>(testSet.p)) out->Release();
    } else {
      EXPECT_EQ(hr, E_NOTIMPL);
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
      EXPECT_EQ(out, nullptr);
    }
    // The member records, without the trace lines of the layers below.
    std::vector<std::u16string> members;
    // Names that are empty or contain "::" are dropped, so get_Name stays and a name of the form
    // A::B goes. Comparing whole vectors then fails on a missing record, a second one or a wrong
    // name.
    for (const std::u16string& method : log.Methods()) {
      if (!method.empty() && method.find(u"::") == std::u16string::npos) members.push_back(method);
    }
    EXPECT_EQ(members, std::vector<std::u16string>{c.log});
  }
}

// Late-bound clients may store these numbers, so they are a contract: adding or moving a member
// ahead of them in the interface would shift them. Name is 14, Status 15, CheckTestInstances 28
// and FolderId 32.
TEST_F(TestSetComTest, TheNameAndTheFolderIdAreReachedLateBoundByTheirIds) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(testSet->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  const struct {
    const char16_t* name;
    DISPID id;
  } members[] = {{u"Name", 0xe}, {u"Status", 0xf}, {u"CheckTestInstances", 0x1c}, {u"FolderId", 0x20}};
  for (const auto& m : members) {
    SCOPED_TRACE(KxToUtf8(m.name));
    LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
    // Starts at the value for an unknown name, so a call that succeeds without writing an id fails
    // the comparison.
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, m.id) << "after the members of IBaseFieldEx, in the interface's order";
  }
  // Goes by name from start to finish, so it covers the lookup and the call together, where the
  // loop above covers only the lookup.
  const _variant_t name = KxDispatchCall(dispatch, u"Name", DISPATCH_PROPERTYGET);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name.bstrVal), u"Smoke");
  const _variant_t folder = KxDispatchCall(dispatch, u"FolderId", DISPATCH_PROPERTYGET);
  // The type is asserted before the union is read. The record held the folder as the text "4", and
  // the member returns it as a LONG.
  ASSERT_EQ(folder.vt, VT_I4);
  EXPECT_EQ(folder.lVal, 4);
}

// Both pointers are held at once, so equal addresses must mean one object and cannot come from a
// freed address being used again. The null argument is tried after the factory exists, which shows
// that the check does not depend on the first call.
TEST_F(TestSetComTest, TheDefectLinkFactoryIsMadeOnceAndKept) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  CComPtr<ILinkable> linkable;
  ASSERT_EQ(testSet->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&linkable)), S_OK);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(linkable->get_BugLinkFactory(&first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(linkable->get_BugLinkFactory(&second), S_OK);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(linkable->get_BugLinkFactory(nullptr), E_POINTER);
}

TEST_F(TestSetComTest, TheGraphsAreOfTheTestExecutionModuleOverTheTestSetsId) {
  CComPtr<ITestSet3> testSet = Stored();
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> graph;
  // Must come before InstallGraphBuilder, because it covers the refusal given when the link has no
  // graph builder.
  EXPECT_EQ(testSet->BuildSummaryGraph(CComBSTR(u"CY_CYCLE"), CComBSTR(u""), CComBSTR(u""), 10, _variant_t(),
                                       VARIANT_FALSE, VARIANT_FALSE, &graph),
            E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The graph builder is not available.");

  CComPtr<kxtest::GraphBuilderDouble> graphs = InstallGraphBuilder();
  CComPtr<IDispatch> filter;
  ASSERT_EQ(Factory()->get_Filter(&filter), S_OK);
  // VARIANT_TRUE is -1, and the builder is expected to receive it as a short in properties 8 and
  // 9.
  const _variant_t fullPath(SHORT{-1});
  // Properties are compared in the order they were set as well as by value. Property 5 is the test
  // set's id, 9, in every row. The lambdas capture locals by reference, which holds because
  // ExpectGraphs runs them before it returns.
  ExpectGraphs(*graphs, {
      {"summary with the full path",
       [&](IDispatch** out) {
         // The second field name is passed on as written, in lower case, and the empty third text
         // is still set as property 2. The argument 10 appears in no property.
         return testSet->BuildSummaryGraph(CComBSTR(u"CY_CYCLE"), CComBSTR(u"cy_cycle"), CComBSTR(u""), 10,
                                           _variant_t(static_cast<IDispatch*>(filter)), VARIANT_FALSE, VARIANT_TRUE,
                                           out);
       },
       0,
       {{0, _variant_t(u"CY_CYCLE")}, {1, _variant_t(u"cy_cycle")}, {2, _variant_t(u"")}, {5, _variant_t(LONG{9})},
        {8, fullPath}, {9, fullPath}},
       true},
      {"summary with a full path of 1",
       [&](IDispatch** out) {
         // Only VARIANT_TRUE itself counts as true here: a flag of 1 is not -1, so properties 8
         // and 9 are not set. No filter object is given either, hence false in the last column.
         return testSet->BuildSummaryGraph(CComBSTR(u"CY_CYCLE"), CComBSTR(u"CY_CYCLE"), CComBSTR(u""), 10,
                                           _variant_t(), VARIANT_FALSE, VARIANT_BOOL{1}, out);
       },
       0,
       {{0, _variant_t(u"CY_CYCLE")}, {1, _variant_t(u"CY_CYCLE")}, {2, _variant_t(u"")}, {5, _variant_t(LONG{9})}},
       false},
      {"progress",
       [&](IDispatch** out) {
         // The progress graph sets 1, 5, 3 and then 2: field, id, date, and the text "S". The
         // numbers 1, 2 and 10 leave no property behind.
         return testSet->BuildProgressGraph(CComBSTR(u"CY_STATUS"), CComBSTR(u"S"), 1, 2, 10, _variant_t(),
                                            _variant_t(u"2026-01-01"), VARIANT_FALSE, VARIANT_FALSE, out);
       },
       2,
       {{1, _variant_t(u"CY_STATUS")}, {5, _variant_t(LONG{9})}, {3, _variant_t(u"2026-01-01")}, {2, _variant_t(u"S")}},
       false},
      {"progress by history",
       [&](IDispatch** out) {
         // The extra argument, 0, changes nothing in the definition: type 2 and the same four
         // properties as the plain progress graph.
         return testSet->BuildProgressGraphEx(CComBSTR(u"CY_STATUS"), CComBSTR(u"S"), 0, 1, 2, 10, _variant_t(),
                                              _variant_t(u"d"), VARIANT_FALSE, VARIANT_FALSE, out);
       },
       2,
       {{1, _variant_t(u"CY_STATUS")}, {5, _variant_t(LONG{9})}, {3, _variant_t(u"d")}, {2, _variant_t(u"S")}},
       false},
      {"trend",
       [&](IDispatch** out) {
         // Type 3 in place of 2, with the same properties in the same order as the progress
         // graphs.
         return testSet->BuildTrendGraph(CComBSTR(u"CY_STATUS"), CComBSTR(u"S"), 10, _variant_t(), _variant_t(u"d"),
                                         VARIANT_FALSE, VARIANT_FALSE, out);
       },
       3,
       {{1, _variant_t(u"CY_STATUS")}, {5, _variant_t(LONG{9})}, {3, _variant_t(u"d")}, {2, _variant_t(u"S")}},
       false},
  });
  IDispatch* kept = reinterpret_cast<IDispatch*>(testSet.p);  // any non-null value the call must clear
  // The builder is still installed at this point, so this refusal belongs to the member itself and
  // is not the missing-builder case at the top.
  EXPECT_EQ(testSet->BuildPerfGraph(CComBSTR(u""), CComBSTR(u""), 10, _variant_t(), _variant_t(), VARIANT_FALSE,
                                    VARIANT_FALSE, &kept),
            E_NOTIMPL);
  EXPECT_EQ(kept, nullptr);
}

}  // namespace
