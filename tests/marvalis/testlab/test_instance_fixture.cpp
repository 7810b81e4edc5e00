/*
 * Sets up a project in which test instances can be made, loaded, posted and deleted against a
 * scripted server. SetUp first puts a double in place of the link's test factory and then builds
 * the instance factory for test set 3, which the helpers use to fetch or add instances. The double
 * is shared through a file-wide pointer, because the creator registered for it is a plain
 * function. TearDown undoes this in a fixed order, since the project's caches and the link's
 * connection would otherwise keep objects of the finished test.
 */
#include "test_instance_fixture.h"

#include "connection/disp_cache.h"
#include "connection/factory_binding.h"
#include "connection/remapi_context.h"
#include "connection/project_data.h"
#include "framework/entity_data_creators.h"
#include "framework_entities_doubles.h"
#include "framework_seams_doubles.h"
#include "support/error_text.h"

namespace labtest {

namespace {

// Describes one active, non-virtual column as a row of the field table. Columns are user text
// fields unless the caller passes another type or the system flag.
fieldtest::Definition InstanceColumn(const char16_t* table, const char16_t* name, const char16_t* type = u"char",
                                     bool system = false) {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", name},           {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
}

// A planning test the test factory double hands out: only its ID.
class PlanTestDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  // IDispatch is answered by way of IBaseField, so the pointer handed out as a dispatch object can
  // be queried for the field interface.
  BEGIN_COM_MAP(PlanTestDouble)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* id) override {
    // The out value is treated as uninitialised memory: it is initialised, not cleared, before the
    // number is written.
    VariantInit(id);
    id->vt = VT_I4;
    id->lVal = value;
    return S_OK;
  }
  LONG value = 0;
};

// The link's test factory: Item answers tests 5 and 6 and fails for any other.
class PlanTestFactoryDouble : public kxtest::FakeRoot,
                              public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>>,
                              public IKxFactoryLinkBinding {
 public:
  // The link binding is exposed next to the factory interface, and its two methods below accept
  // any link or type without using it.
  BEGIN_COM_MAP(PlanTestFactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()
  HRESULT BindToLink(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT SetFieldType(const CObjectTypeInfo*) override { return S_OK; }
  HRESULT get_Item(VARIANT id, IDispatch** item) override {
    *item = nullptr;
    // Numbers and numeric text are treated alike. A value that cannot be converted is refused here
    // and does not appear in the list of asked tests.
    _variant_t number;
    if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return E_INVALIDARG;
    // Recorded before the check below, so refused tests are in the list as well: asking for 9
    // fails but leaves a 9.
    asked.push_back(number.lVal);
    if (number.lVal != 5 && number.lVal != 6) return E_FAIL;
    // The new object's reference is detached into the out pointer, so the caller owns it and has
    // to release it.
    CComPtr<PlanTestDouble> made = kxtest::MakeFake<PlanTestDouble>();
    made->value = number.lVal;
    *item = static_cast<IBaseField*>(made.Detach());
    return S_OK;
  }
  std::vector<LONG> asked;
};

CComPtr<PlanTestFactoryDouble> g_planTests;
// Hands out the one shared double with a reference added for the caller. The pointer must be set
// when this runs, which is why SetUp makes the double before registering this function.
HRESULT MakePlanTests(IDispatch** factory) {
  *factory = static_cast<IBaseFactory*>(g_planTests.p);
  (*factory)->AddRef();
  return S_OK;
}

}  // namespace

fieldtest::Definitions TestInstanceTest::Fields() const {
  // The base fixture's fields stay first and the instance's columns are added behind them.
  fieldtest::Definitions fields = TestLabTest::Fields();
  const fieldtest::Definitions instance = {
      InstanceColumn(u"TESTCYCL", u"TC_TESTCYCL_ID", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_TESTCYCLE_VER_STAMP", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_CYCLE_ID", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_TEST_ID", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_TEST_INSTANCE", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_TEST_CONFIG_ID", u"number", true),
      InstanceColumn(u"TESTCYCL", u"TC_STATUS"),
      InstanceColumn(u"TESTCYCL", u"TC_TESTER_NAME"),
      InstanceColumn(u"TESTCYCL", u"TC_IS_DYNAMIC"),
      InstanceColumn(u"TESTCYCL", u"TC_HOST_NAME"),
      InstanceColumn(u"TESTCYCL", u"TC_EPARAMS"),
      InstanceColumn(u"TESTCYCL", u"TC_HAS_LINKAGE"),
      InstanceColumn(u"TESTCYCL", u"TC_ATTACHMENT"),
      InstanceColumn(u"TESTCYCL", u"TS_NAME"),
      InstanceColumn(u"TESTCYCL", u"TS_STEPS", u"number"),
      InstanceColumn(u"TESTCYCL", u"TS_TYPE"),
      InstanceColumn(u"TESTCYCL", u"TS_SUBJECT", u"number"),
      InstanceColumn(u"TESTCYCL", u"TS_STEP_PARAMS_DATA"),
      InstanceColumn(u"TESTCYCL", u"TSC_NAME"),
  };
  fields.insert(fields.end(), instance.begin(), instance.end());
  return fields;
}

void TestInstanceTest::SetUp() {
  TestLabTest::SetUp();
  // A fatal failure in the base SetUp ends only that function, so without this check the lines
  // below would run on a half-built project.
  if (HasFatalFailure()) return;
  labSeams_.Install(&Global::RegisterEntityDataCreator, CKxBaseTSTest::kTypeCode, nullptr);
  Global::InstallBuiltLists();
  g_planTests = kxtest::MakeFake<PlanTestFactoryDouble>();
  labSeams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTest, &MakePlanTests);
  // Made only after the creators are registered, since the factory and the instances it makes may
  // need them.
  instances_ = InstanceFactory();
  // From here on the added items are counted in events_. The context is given the address of a
  // fixture member, so TearDown has to put the base connection back before the fixture goes away.
  ServerLink().Context()->SetConnection(&events_);
}

void TestInstanceTest::TearDown() {
  if (ServerLink().Context()) ServerLink().Context()->SetConnection(&connection_);
  instances_ = nullptr;
  ProjectDataRef project;
  // The project is found through the link, so this has to come before the base TearDown. Emptying
  // the cached lists and objects of TESTCYCL keeps an instance from being found by a later test
  // that uses the same id.
  if (SUCCEEDED(CProjectData::FindForLink(ServerLink(), project))) {
    project->RemoveCachedLists(CBstr(), 0, CBstr(u"TESTCYCL"), 1);
    if (CDispCache* cache = project->FindObjectCache(u"TESTCYCL")) cache->Empty();
  }
  // Gives up the reference to the project before the base fixture takes its parts down.
  project = ProjectDataRef();
  TestLabTest::TearDown();
  // Cleared last, and explicitly, because a file-wide pointer would otherwise carry the double and
  // its list over into the next test.
  g_planTests = nullptr;
}

// Returns a copy, which is empty when no double is in place.
std::vector<LONG> TestInstanceTest::AskedTests() { return g_planTests ? g_planTests->asked : std::vector<LONG>{}; }

CComPtr<CTSTestFactory> TestInstanceTest::InstanceFactory(LONG testSet) {
  CComPtr<CTSTestFactory> made;
  EXPECT_EQ(KxCreate<CTSTestFactory>(&made), S_OK);
  // Returns null after the failed expectation above; a fatal assertion is not possible in a
  // function that returns a value.
  if (!made) return made;
  // The entity type and table are set before the factory is bound to its test set.
  static_cast<void>(made->Init(CKxBaseTSTest::kTypeCode, CKxBaseTSTest::kTable));
  EXPECT_EQ(made->BindToTestSet(_variant_t(testSet), false, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  return made;
}

// The returned pointer holds its own reference, so it can be used directly in a call expression.
// The factory passed in must not be null.
CComPtr<IBaseFactory> TestInstanceTest::Base(CTSTestFactory* factory) {
  CComPtr<IBaseFactory> base;
  EXPECT_EQ(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&base)), S_OK);
  return base;
}

CComPtr<ITSTest4> TestInstanceTest::Instance(const _variant_t& key) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(Base(instances_)->get_Item(key, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITSTest4> instance;
  // Stays null when Item failed, so callers check the result with a fatal assertion before they
  // use it.
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITSTest4>(), reinterpret_cast<void**>(&instance)), S_OK);
  }
  return instance;
}

CComPtr<ITSTest4> TestInstanceTest::NewInstance() {
  CComPtr<IDispatch> item;
  // Only the type is set, as a Null variant has no value to read. This is the form of AddItem that
  // makes a virtual instance.
  VARIANT none;
  none.vt = VT_NULL;
  EXPECT_EQ(Base(instances_)->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<ITSTest4> instance;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<ITSTest4>(), reinterpret_cast<void**>(&instance)), S_OK);
  }
  return instance;
}

CKxBaseTSTest& TestInstanceTest::InstanceData(IUnknown* instance) {
  // Asks for IUnknown first, because COM gives the same identity pointer for every interface of an
  // object; the cast to the implementing class starts from there. The returned reference does not
  // keep the object alive, so the caller has to hold the instance while using it.
  CComPtr<IUnknown> identity;
  EXPECT_EQ(instance->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* object = dynamic_cast<CTSTest*>(identity.p);
  EXPECT_NE(object, nullptr);
  auto* data = dynamic_cast<CKxBaseTSTest*>(object->Data());
  EXPECT_NE(data, nullptr);
  return *data;
}

void TestInstanceTest::AnswerInstances(const std::vector<std::pair<LONG, FieldItems>>& records) {
  // The answer is built once and copied into the handler, which outlives this call. It is given
  // whatever ids a request names, so a load of 57 and one of 58 get the same full set of records.
  const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply(records));
  Server().SetCallHandler("GetTSTestValue", [answer](const kxtest::ServerCall&) { return answer; });
}

}  // namespace labtest
