#include "test_plan_fixture.h"

#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "kx/safearray.h"
#include "module/built_lists.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"
#include "support/fake_object.h"

namespace plantest {

namespace {

// Without further arguments a column is a non-system text field of TEST. Each one is active and
// not virtual; other flags, such as SF_IS_CANFILTER, must be added to the returned definition.
fieldtest::Definition Column(const char16_t* name, const char16_t* type = u"char", bool system = false,
                             const char16_t* table = u"TEST") {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", name},           {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
}

}  // namespace

namespace {

CComPtr<SubtypeDouble> MakeSubtype(const char16_t* id) {
  return kxtest::MakeFake<SubtypeDouble>([id](SubtypeDouble& made) { made.id = id; });
}

}  // namespace

// Each call allocates a new string, which the caller has to free.
HRESULT SubtypeDouble::get_ID(BSTR* value) {
  *value = SysAllocString(id.c_str());
  return S_OK;
}

// The same object plays both subtype roles. IDispatch is reached through ICustomizationSubtype
// because the class inherits it twice and a direct cast would be ambiguous. The caller receives
// its own reference.
HRESULT SubtypeDouble::GetEntitySubtype(IDispatch** subtype) {
  *subtype = static_cast<ICustomizationSubtype*>(this);
  AddRef();
  return S_OK;
}

HRESULT SubtypeDouble::IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* relevant) {
  *relevant = VARIANT_TRUE;
  return S_OK;
}

// A null entity counts as an empty name. For names other than TEST the result is an empty list
// with the creation's code, and a failing Add stops the loop and returns its error.
HRESULT TypesDouble::GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) {
  HRESULT hr = Global::CreatePlainList(subtypes);
  if (FAILED(hr) || std::u16string(entity ? entity : u"") != u"TEST") return hr;
  for (const char16_t* id : {u"MANUAL", u"FLOW"}) {
    CComPtr<SubtypeDouble> made = MakeSubtype(id);
    hr = (*subtypes)->Add(_variant_t(static_cast<IDispatch*>(static_cast<ICustomizationSubtype*>(made.p))));
    if (FAILED(hr)) break;
  }
  return hr;
}

// Detach passes the new object's reference to the caller. Other entities get a null subtype
// together with S_OK, so callers must check the pointer as well as the code.
HRESULT TypesDouble::GetDefaultSubtype(BSTR entity, ICustomizationSubtype** subtype) {
  *subtype = nullptr;
  if (std::u16string(entity ? entity : u"") == u"TEST") *subtype = MakeSubtype(u"MANUAL").Detach();
  return S_OK;
}

_variant_t Array(const std::vector<_variant_t>& elements) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  // SafeArrayPutElement copies each variant, so the array does not depend on the vector
  // afterwards. The cast only removes const for the API's parameter type.
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
    SafeArrayPutElement(array, &i, const_cast<_variant_t*>(&elements[static_cast<size_t>(i)]));
  _variant_t value;
  // Setting the type and the pointer by hand gives the array to the variant, which destroys it
  // when cleared. It must not be destroyed separately.
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

// If the project is not found, the failure is recorded and project_ stays null, so nothing is
// subscribed and the destructor has nothing to undo.
KindListener::KindListener(const CRemApiLinkXPtr& link, LONG kind, const char16_t* id) : key_(kind, CBstr(id)) {
  EXPECT_EQ(CProjectData::FindForLink(link, project_), S_OK);
  if (!project_.IsNull()) {
    EXPECT_EQ(project_->Subscribe(key_, this, CEntityKey()), S_OK);
  }
}

// The subscription was made with a plain `this`, so it is withdrawn under the same key before the
// object goes away.
KindListener::~KindListener() {
  if (!project_.IsNull()) project_->Unsubscribe(key_, this);
}

// Event 3 with the text "abc" is recorded as "3 abc". The returned `answer` can be changed by a
// test to choose the listener's reply.
LONG KindListener::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) {
  heard_.push_back(KxFromUtf8(std::to_string(payload.event)) + u" " + payload.text.GetString());
  return answer;
}

fieldtest::Definitions TestPlanTest::Fields() const {
  return {
      [] {
        // The function called in place lets one definition get an extra flag while the rest of the
        // list stays a plain initializer.
        fieldtest::Definition id = Column(u"TS_TEST_ID", u"number", true);
        id[u"SF_IS_CANFILTER"] = u"Y";  // other factories' filters cross with it
        return id;
      }(),
      Column(u"TS_TEST_VER_STAMP", u"number", true),
      Column(u"TS_NAME"),
      Column(u"TS_TYPE"),
      Column(u"TS_PATH"),
      Column(u"TS_SUBJECT", u"number"),
      Column(u"TS_STEPS", u"number"),
      Column(u"TS_RESPONSIBLE"),
      Column(u"TS_TEMPLATE"),
      Column(u"TS_EXEC_STATUS"),
      Column(u"TS_CONFIGURATIONS_COUNT", u"number"),
      Column(u"TS_HAS_COMPONENTS"),
      Column(u"TS_HAS_CRITERIA"),
      Column(u"TS_HAS_LINKAGE"),
      Column(u"TS_VC_VERSION_NUMBER", u"number"),
      Column(u"TS_ATTACHMENT"),
      // The test parameters and their values.
      Column(u"TP_ID", u"number", true, u"TEST_PARAMS"),
      Column(u"TP_NAME", u"char", false, u"TEST_PARAMS"),
      Column(u"TP_DESCRIPTION", u"char", false, u"TEST_PARAMS"),
      Column(u"TP_DEFAULT_VALUE", u"char", false, u"TEST_PARAMS"),
      Column(u"TP_TEST_ID", u"number", false, u"TEST_PARAMS"),
      Column(u"TP_REF_COUNT", u"number", false, u"TEST_PARAMS"),
      Column(u"SP_ID", u"number", true, u"STEP_PARAMS"),
      Column(u"SP_ENTITY", u"char", false, u"STEP_PARAMS"),
      Column(u"SP_OWNER_ID", u"number", false, u"STEP_PARAMS"),
      Column(u"SP_TEST_PARAM_ID", u"number", false, u"STEP_PARAMS"),
      Column(u"SP_PARAM_ACTUAL_VALUE", u"char", false, u"STEP_PARAMS"),
  };
}

kxtest::ServerLinkOptions TestPlanTest::Options() const {
  kxtest::ServerLinkOptions options;
  options.sessionItems = {{u"TestRepository", kRepository}, {u"SubjectId", u"2"}};
  // The fixture's user is an ordinary one: no privilege of the login, and not in the first group
  // (the mask "1" holds group 3 alone).
  options.searchableTables = KxFromUtf8(kxtest::WriteFieldRecord({{"Table", "DESSTEPS"}}));
  return options;
}

void TestPlanTest::SetUp() {
  fieldvalues::EntityFieldsTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so it has to be checked
  // here before the link is used.
  if (HasFatalFailure()) return;
  CComPtr<TypesDouble> typesSection = kxtest::MakeFake<TypesDouble>();
  types = static_cast<IDispatch*>(static_cast<ICustomizationTypes*>(typesSection.p));
  // What the registries held before comes back after the test.
  testSeams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTest, nullptr);
  testSeams_.Install(&Global::RegisterEntityDataCreator, CKxBaseTest::kTypeCode, nullptr);
  // This comes after the guards above have saved and cleared the two registrations, and before
  // GetFactory, which needs the test factory's creator.
  Global::InstallBuiltLists();
  CComPtr<IDispatch> made;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kTest, ServerLink(), &made), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The IUnknown pointer is kept beside IBaseFactory because FactoryObject casts from it to the
  // class behind the interface.
  ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&hold_)), S_OK);
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory_)), S_OK);
}

void TestPlanTest::TearDown() {
  factory_ = nullptr;
  // The link's own hold on its factories is dropped while their creators are still installed; the
  // project's lists and objects for TEST follow.
  ServerLink().ReleaseFactoryCache();
  ProjectDataRef project;
  if (SUCCEEDED(CProjectData::FindForLink(ServerLink(), project))) {
    project->RemoveCachedLists(CBstr(), 0, CBstr(u"TEST"), 1);
    if (CDispCache* cache = project->FindObjectCache(u"TEST")) cache->Empty();
  }
  // The local reference to the project is given up here, so that it does not outlast the base
  // TearDown, which runs before this function returns.
  project = ProjectDataRef();
  hold_ = nullptr;
  Global::RemoveBuiltLists();
  testSeams_.Restore();
  fieldvalues::EntityFieldsTest::TearDown();
}

// It relies on a completed SetUp, since hold_ is filled there and is dereferenced after the check.
CTestFactory& TestPlanTest::FactoryObject() {
  auto* factory = dynamic_cast<CTestFactory*>(hold_.p);
  EXPECT_NE(factory, nullptr);
  return *factory;
}

CComPtr<IBaseFactory> TestPlanTest::FolderFactory(LONG folder) {
  CComPtr<CTestFactory> made;
  EXPECT_EQ(KxCreate<CTestFactory>(&made), S_OK);
  CComPtr<IBaseFactory> factory;
  if (!made) return factory;
  // The type code and table are set before the folder is bound. The result is discarded on
  // purpose, and the checks that follow judge the factory.
  static_cast<void>(made->Init(CKxBaseTest::kTypeCode, CKxBaseTest::kTable));
  EXPECT_EQ(made->BindToFolder(_variant_t(folder), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}

// Without a factory argument the link's own one is used. A failed fetch is recorded and gives a
// null pointer, which callers test before use.
CComPtr<ITest3> TestPlanTest::Test(LONG id, IBaseFactory* factory) {
  CComPtr<IDispatch> item;
  EXPECT_EQ((factory ? factory : factory_.p)->get_Item(_variant_t(id), &item), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITest3> test;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITest3>(), reinterpret_cast<void**>(&test)), S_OK);
  }
  return test;
}

CComPtr<ITest3> TestPlanTest::NewTest(IBaseFactory* factory) {
  CComPtr<IDispatch> item;
  VARIANT none;
  none.vt = VT_NULL;
  EXPECT_EQ((factory ? factory : factory_.p)->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITest3> test;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITest3>(), reinterpret_cast<void**>(&test)), S_OK);
  }
  return test;
}

CKxBaseTest& TestPlanTest::Data(IUnknown* test) {
  // The identity pointer is asked for first so that the cast to CTest starts from one known
  // interface, whichever one the caller passed. The caller must keep its test alive while it uses
  // the returned reference.
  CComPtr<IUnknown> identity;
  EXPECT_EQ(test->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* object = dynamic_cast<CTest*>(identity.p);
  EXPECT_NE(object, nullptr);
  auto* data = dynamic_cast<CKxBaseTest*>(object->Data());
  EXPECT_NE(data, nullptr);
  return *data;
}

kxtest::WireAnswer TestPlanTest::Records(const std::vector<std::pair<LONG, FieldItems>>& records) {
  return kxtest::TextAnswer(Reply(records));
}

void TestPlanTest::AnswerTests(const std::vector<std::pair<LONG, FieldItems>>& records) {
  // Every stored test is of the default subtype unless the record says otherwise.
  std::vector<std::pair<LONG, FieldItems>> typed = records;
  for (auto& [id, fields] : typed) {
    // A type given by the record is kept. A record with only TS_NAME "Owner" gains TS_TYPE
    // "MANUAL", whereas one with TS_TYPE "FLOW" stays as it is.
    bool hasType = false;
    for (const auto& [name, value] : fields) hasType = hasType || name == "TS_TYPE";
    if (!hasType) fields.push_back({"TS_TYPE", "MANUAL"});
  }
  const kxtest::WireAnswer answer = Records(typed);
  // The answer is captured by value because the handler outlives this function. It ignores the
  // call's arguments, so the same records come back whichever test is requested.
  Server().SetCallHandler("GetTestValue", [answer](const kxtest::ServerCall&) { return answer; });
}

std::vector<FieldItems> TestPlanTest::Requests(const char* function) {
  std::vector<FieldItems> requests;
  for (const kxtest::ServerCall& call : Server().CallsOf(function)) {
    for (const auto& argument : call.arguments) {
      // A record argument is recognized by its opening brace. Only the first one of a call is
      // read, and calls without one add nothing, so the result can be shorter than the number of
      // calls.
      if (!argument.value.empty() && argument.value[0] == '{') {
        requests.push_back(kxtest::ReadFieldRecord(argument.value));
        break;
      }
    }
  }
  return requests;
}

// The first item of that name wins. "<absent>" marks a missing item, which keeps it apart from one
// sent with an empty value.
std::string TestPlanTest::ValueOf(const FieldItems& record, const std::string& name) {
  for (const auto& [item, value] : record)
    if (item == name) return value;
  return "<absent>";
}

// Order and repeated names are kept, so tests can compare the exact layout of a request.
std::vector<std::string> TestPlanTest::Names(const FieldItems& record) {
  std::vector<std::string> names;
  for (const auto& [item, value] : record) names.push_back(item);
  return names;
}

std::u16string TestPlanTest::UserName() {
  CKxUserSession* session = ServerLink().UserSession();
  // Without a session the name is empty instead of the call failing.
  return session ? std::u16string(session->UserName().GetString()) : std::u16string();
}

}  // namespace plantest
