/*
 * Gives test-set tests a link whose registries, metadata and server replies are under their
 * control, and wraps the COM calls they repeat. SetUp puts a types double into the customization,
 * saves and clears two creator registrations, installs the built lists and then asks the link for
 * its factory; TearDown lets go of the objects and caches before it restores those registrations.
 * Between the two, a test scripts stored records with AnswerTestSets, obtains items with TestSet
 * or NewTestSet, and reads what was sent with Requests.
 */
#include "test_lab_fixture.h"

#include "connection/disp_cache.h"
#include "connection/project_object_makers.h"
#include "connection/project_data.h"
#include "framework/entity_data_creators.h"
#include "module/built_lists.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"
#include "support/server/request_records.h"

namespace labtest {

namespace {

// Rows are active and not virtual whatever the arguments. CycleColumn(u"CY_FOLDER_ID", u"number")
// gives a non-system number column; SF_IS_CANFILTER is left out and added by Fields where wanted.
fieldtest::Definition CycleColumn(const char16_t* name, const char16_t* type = u"char", bool system = false) {
  return {{u"SF_TABLE_NAME", u"CYCLE"}, {u"SF_COLUMN_NAME", name},           {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
}

// Both get_ID and AnswerTestSets use this id, so a scripted record names the subtype that the
// double reports.
constexpr char16_t kTestSetSubtype[] = u"LAB-DEFAULT";

// The graph builder the running test installed.
CComPtr<kxtest::GraphBuilderDouble> g_labGraphs;
// Registered as a plain function, which can carry no state, so it reaches the builder through the
// global. That pointer must be set for as long as this maker is installed.
HRESULT MakeLabGraphs(const CRemApiLinkXPtr&, IDispatch** builder) {
  *builder = static_cast<IGraphBuilder*>(g_labGraphs.p);
  g_labGraphs->AddRef();
  return S_OK;
}

}  // namespace

HRESULT TestSetSubtypeDouble::get_ID(BSTR* value) {
  *value = SysAllocString(kTestSetSubtype);
  return S_OK;
}

// The object has two dispatch bases, so the cast names one of them, the same one the COM map uses
// for IDispatch.
HRESULT TestSetSubtypeDouble::GetEntitySubtype(IDispatch** subtype) {
  *subtype = static_cast<ICustomizationSubtype*>(this);
  AddRef();
  return S_OK;
}

HRESULT TestSetSubtypeDouble::IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* relevant) {
  *relevant = VARIANT_TRUE;
  return S_OK;
}

// The list is made before the entity is looked at, so another entity, or a null name, gets an
// empty list with a success code and not a null pointer.
HRESULT TestSetTypesDouble::GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) {
  HRESULT hr = Global::CreatePlainList(subtypes);
  if (FAILED(hr) || std::u16string(entity ? entity : u"") != u"CYCLE") return hr;
  CComPtr<TestSetSubtypeDouble> made = kxtest::MakeFake<TestSetSubtypeDouble>();
  return (*subtypes)->Add(_variant_t(static_cast<IDispatch*>(static_cast<ICustomizationSubtype*>(made.p))));
}

// An entity other than CYCLE gets null with S_OK. The subtype is a new object on each call, so it
// matches the one in the list by id and not by pointer.
HRESULT TestSetTypesDouble::GetDefaultSubtype(BSTR entity, ICustomizationSubtype** subtype) {
  *subtype = nullptr;
  if (std::u16string(entity ? entity : u"") == u"CYCLE")
    *subtype = kxtest::Hand<ICustomizationSubtype>(kxtest::MakeFake<TestSetSubtypeDouble>());
  return S_OK;
}

_variant_t Array(const std::vector<_variant_t>& elements) {
  // The array starts at index 0, and SafeArrayPutElement stores a copy of each element, so the
  // caller's values stay its own.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
    SafeArrayPutElement(array, &i, const_cast<_variant_t*>(&elements[static_cast<size_t>(i)]));
  _variant_t value;
  // Filling in the type and pointer by hand hands the array to the variant, whose destructor then
  // frees it.
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

fieldtest::Definitions TestLabTest::Fields() const {
  return {
      [] {
        fieldtest::Definition id = CycleColumn(u"CY_CYCLE_ID", u"number", true);
        id[u"SF_IS_CANFILTER"] = u"Y";
        return id;
      }(),
      CycleColumn(u"CY_CYCLE_VER_STAMP", u"number", true),
      CycleColumn(u"CY_CYCLE"),
      [] {
        fieldtest::Definition status = CycleColumn(u"CY_STATUS");
        status[u"SF_IS_CANFILTER"] = u"Y";
        return status;
      }(),
      CycleColumn(u"CY_FOLDER_ID", u"number"),
      CycleColumn(u"CY_DESCRIPTION"),
      CycleColumn(u"CY_PINNED_BASELINE", u"number"),
      CycleColumn(u"CY_HAS_LINKAGE"),
      CycleColumn(u"CY_ATTACHMENT"),
      CycleColumn(u"CY_SUBTYPE_ID"),
  };
}

void TestLabTest::SetUp() {
  fieldvalues::EntityFieldsTest::SetUp();
  // A fatal assertion only leaves the function it is in, so a failed base SetUp would otherwise
  // carry on here without a usable link.
  if (HasFatalFailure()) return;
  CComPtr<TestSetTypesDouble> typesSection = kxtest::MakeFake<TestSetTypesDouble>();
  types = static_cast<IDispatch*>(static_cast<ICustomizationTypes*>(typesSection.p));
  // What the registries held before comes back after the test.
  labSeams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTestSet, nullptr);
  // Both slots are saved before InstallBuiltLists runs, so what comes back later is the state from
  // before that call.
  labSeams_.Install(&Global::RegisterEntityDataCreator, CKxBaseTestSet::kTypeCode, nullptr);
  Global::InstallBuiltLists();
  CComPtr<IDispatch> made;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kTestSet, ServerLink(), &made), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // Kept as IUnknown beside factory_ because FactoryObject casts from it to the class.
  ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&hold_)), S_OK);
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory_)), S_OK);
}

void TestLabTest::TearDown() {
  // Only one of the fixture's two references goes here; hold_ keeps the factory alive while the
  // link's cache and the project's lists are cleared.
  factory_ = nullptr;
  ServerLink().ReleaseFactoryCache();
  ProjectDataRef project;
  if (SUCCEEDED(CProjectData::FindForLink(ServerLink(), project))) {
    project->RemoveCachedLists(CBstr(), 0, CBstr(u"CYCLE"), 1);
    if (CDispCache* cache = project->FindObjectCache(u"CYCLE")) cache->Empty();
  }
  // Reset by hand so that the project data is not held through the rest of the teardown.
  project = ProjectDataRef();
  hold_ = nullptr;
  // Runs before Restore, the reverse of SetUp, so that the saved registrations are the last ones
  // written.
  Global::RemoveBuiltLists();
  labSeams_.Restore();
  // Cleared only after Restore has taken MakeLabGraphs out, since that function dereferences it.
  g_labGraphs = nullptr;
  fieldvalues::EntityFieldsTest::TearDown();
}

CComPtr<kxtest::GraphBuilderDouble> TestLabTest::InstallGraphBuilder() {
  // Assigned before the maker is installed, so MakeLabGraphs finds a builder from its first call.
  g_labGraphs = kxtest::MakeFake<kxtest::GraphBuilderDouble>();
  labSeams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::GraphBuilder, &MakeLabGraphs);
  return g_labGraphs;
}

void TestLabTest::ExpectGraphs(kxtest::GraphBuilderDouble& graphs, const std::vector<GraphCase>& cases) {
  constexpr LONG kTestExecutionModule = 2;
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is compared with the whole list of requests, so those of the case before must go.
    // For the trend case the list must be exactly {2, 3}.
    graphs.asked.clear();
    CComPtr<IDispatch> made;
    ASSERT_EQ(c.build(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_TRUE(made);
    EXPECT_EQ(graphs.asked, (std::vector<std::pair<LONG, LONG>>{{kTestExecutionModule, c.type}}));
    ASSERT_TRUE(graphs.made);
    EXPECT_EQ(graphs.made->set, c.set);
    EXPECT_EQ(graphs.made->filtered, c.filtered);
  }
}

// Helpers that return a value check with EXPECT, because the ASSERT macros need a void function.
CTestSetFactory& TestLabTest::FactoryObject() {
  auto* factory = dynamic_cast<CTestSetFactory*>(hold_.p);
  EXPECT_NE(factory, nullptr);
  return *factory;
}

// Creates the class directly and not through the link, so it is a separate object from factory_.
// The result is null when creation fails.
CComPtr<IBaseFactory> TestLabTest::FolderFactory(LONG folder) {
  CComPtr<CTestSetFactory> made;
  EXPECT_EQ(KxCreate<CTestSetFactory>(&made), S_OK);
  CComPtr<IBaseFactory> factory;
  if (!made) return factory;
  static_cast<void>(made->Init(CKxBaseTestSet::kTypeCode, CKxBaseTestSet::kTable));
  EXPECT_EQ(made->BindToFolder(_variant_t(folder), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}

// A null factory means the fixture's own. The result is null when the item could not be had, so
// callers assert on it before use.
CComPtr<ITestSet3> TestLabTest::TestSet(LONG id, IBaseFactory* factory) {
  CComPtr<IDispatch> item;
  EXPECT_EQ((factory ? factory : factory_.p)->get_Item(_variant_t(id), &item), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITestSet3> testSet;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITestSet3>(), reinterpret_cast<void**>(&testSet)), S_OK);
  }
  return testSet;
}

CComPtr<ITestSet3> TestLabTest::NewTestSet(IBaseFactory* factory) {
  CComPtr<IDispatch> item;
  VARIANT none;
  // VT_NULL carries no value, so the rest of the variant may stay unset and nothing has to be
  // cleared.
  none.vt = VT_NULL;
  EXPECT_EQ((factory ? factory : factory_.p)->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITestSet3> testSet;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITestSet3>(), reinterpret_cast<void**>(&testSet)), S_OK);
  }
  return testSet;
}

// Goes through IUnknown to reach the object's identity and casts from there. The reference
// returned is not counted, so the caller must hold the test set while using it.
CKxBaseTestSet& TestLabTest::Data(IUnknown* testSet) {
  CComPtr<IUnknown> identity;
  EXPECT_EQ(testSet->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* object = dynamic_cast<CTestSet*>(identity.p);
  EXPECT_NE(object, nullptr);
  auto* data = dynamic_cast<CKxBaseTestSet*>(object->Data());
  EXPECT_NE(data, nullptr);
  return *data;
}

void TestLabTest::AnswerTestSets(const std::vector<std::pair<LONG, FieldItems>>& records) {
  // Every stored test set is of the default subtype unless the record says otherwise.
  std::vector<std::pair<LONG, FieldItems>> typed = records;
  for (auto& [id, fields] : typed) {
    bool hasSubtype = false;
    for (const auto& [name, value] : fields) hasSubtype = hasSubtype || name == "CY_SUBTYPE_ID";
    if (!hasSubtype) fields.push_back({"CY_SUBTYPE_ID", KxToUtf8(kTestSetSubtype)});
  }
  // The reply is rendered once and captured by value. It ignores the request, so asking for
  // another id brings the same records.
  const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply(typed));
  Server().SetCallHandler("GetTestSetValue", [answer](const kxtest::ServerCall&) { return answer; });
}

std::vector<FieldItems> TestLabTest::Requests(const char* function) {
  return kxtest::RequestRecords(Server(), function);
}

// The first match wins, and the marker tells a missing item from one that is present but empty.
std::string TestLabTest::ValueOf(const FieldItems& record, const std::string& name) {
  for (const auto& [item, value] : record)
    if (item == name) return value;
  return "<absent>";
}

std::vector<std::string> TestLabTest::Names(const FieldItems& record) {
  std::vector<std::string> names;
  for (const auto& [item, value] : record) names.push_back(item);
  return names;
}

}  // namespace labtest
