// The test instance: its id, name, instance number and test id; the puts it refuses or turns; a
// virtual instance's post and the notifications of its test; the owner move; the load of an
// instance without id; the server-side descriptions; the defect links, the run factory of a
// virtual instance, the late-bound names and the error information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "connection/project_object_makers.h"
#include "support/error_text.h"
#include "support/server/request_records.h"
#include "test_instance_fixture.h"
#include "testlab_rows.h"

namespace {

using kxtest::FieldItems;
using labtest::TestInstanceTest;

// The low 16 bits of each code are the decimal number beside it: 0x051B is 1307, 0x1771 is 6001
// and 0x1784 is 6020.
constexpr HRESULT kInstanceTestRequired = KX_HR(0x8004051Bu);    // 1307
constexpr HRESULT kInstanceNotVirtual = KX_HR(0x80041771u);      // 6001
constexpr HRESULT kInstanceVirtualRuns = KX_HR(0x80041784u);     // 6020

// Reaches fields through the COM interface and sends notices through the project, so the tests see
// an instance as a client does, and its dependencies as the project drives them.
class TestInstanceEntityTest : public TestInstanceTest {
 protected:
  std::u16string Text(ITSTest4* instance, const char16_t* field) {
    _variant_t value;
    EXPECT_EQ(instance->get_Field(CComBSTR(field), &value), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    _variant_t text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"<none>";
    return text.bstrVal ? std::u16string(text.bstrVal) : std::u16string();
  }
  // Delivers an event of the test `test` to its dependents.
  void NotifyFromTest(const char16_t* test, LONG event, const char16_t* text) {
    ProjectDataRef project;
    // A fatal assertion leaves only this helper; the calling test runs on and fails at its next
    // check of the field.
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    CBstr payload(text);
    CRemApiLinkXPtr link = ServerLink();
    project->NotifyDependents(CEntityKey(10, CBstr(test)), event, payload, &link);
  }
};

TEST_F(TestInstanceEntityTest, AStoredInstanceAnswersItsIdNameInstanceTestIdAndStepsAsTheirKinds) {
  struct Case {
    LONG id;
    const char* testName;
    const char* steps;
    const char16_t* name;
    VARIANT_BOOL hasSteps;
  } cases[] = {
      {57, "Login", "0", u"[2]Login", VARIANT_FALSE},
      {58, "", "4", u"[2]", VARIANT_TRUE},
  };
  // Both records go into one reply. The name expected is the instance number in brackets followed
  // by TSC_NAME: 2 and "Login" give "[2]Login", and an empty TSC_NAME still gives "[2]".
  std::vector<std::pair<LONG, FieldItems>> records;
  for (const Case& c : cases)
    records.push_back({c.id, {{"TC_TEST_INSTANCE", "2"}, {"TSC_NAME", c.testName}, {"TC_TEST_ID", "5"},
                              {"TC_CYCLE_ID", "3"}, {"TS_STEPS", c.steps}}});
  AnswerInstances(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CComPtr<ITSTest4> instance = Instance(_variant_t(c.id));
    ASSERT_TRUE(instance);
    _variant_t id;
    ASSERT_EQ(instance->get_ID(&id), S_OK);
    // The instance was asked for with a LONG, yet its id comes back as a string. The fatal check
    // also guards the read of bstrVal on the next line.
    ASSERT_EQ(id.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(id.bstrVal), KxFromUtf8(std::to_string(c.id)));
    CComBSTR name;
    ASSERT_EQ(instance->get_Name(&name), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(std::u16string(name ? static_cast<BSTR>(name) : u""), c.name);
    LONG number = 0;
    ASSERT_EQ(instance->get_Instance(&number), S_OK);
    EXPECT_EQ(number, 2);
    _variant_t test;
    ASSERT_EQ(instance->get_TestId(&test), S_OK);
    ASSERT_EQ(test.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(test.bstrVal), u"5");
    // Starts from the opposite of the expected answer, so a getter that writes nothing is caught.
    // VARIANT_TRUE is -1: with 0 expected the start is -1 - 0 = -1, and with -1 expected it is -1
    // - (-1) = 0.
    VARIANT_BOOL hasSteps = VARIANT_TRUE - c.hasSteps;
    ASSERT_EQ(instance->get_HasSteps(&hasSteps), S_OK);
    EXPECT_EQ(hasSteps, c.hasSteps);
  }
  // Id 57 is known by now, so the missing out pointer alone accounts for this result.
  EXPECT_EQ(TestInstanceTest::Base(instances_)->get_Item(_variant_t(LONG{57}), nullptr), E_POINTER);
}

TEST_F(TestInstanceEntityTest, TheTestsAndTheTestSetsFieldsAreNotTheInstancesButTheStepsNoticeIs) {
  AnswerInstances({{57, {{"TC_TEST_INSTANCE", "1"}, {"TS_NAME", "Login"}, {"TS_STEPS", "0"}, {"TC_CYCLE_ID", "3"}}}});
  CComPtr<ITSTest4> instance = Instance(_variant_t(LONG{57}));
  ASSERT_TRUE(instance);
  // The refusal is S_FALSE, which is a success code: a caller that tests only with FAILED does not
  // notice that the value was dropped. The lower-case name is refused like the others.
  for (const char16_t* field : {u"TS_NAME", u"CY_COMMENT", u"ts_type"}) {
    SCOPED_TRACE(KxToUtf8(field));
    EXPECT_EQ(instance->put_Field(CComBSTR(field), _variant_t(u"x")), S_FALSE);
  }
  EXPECT_EQ(Text(instance, u"TS_NAME"), u"Login");
  // Starts as true, so the false below has to come from the getter. It shows that the refused puts
  // left no pending change behind.
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(instance->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  // This put is turned to another field: writing 1 to TS_STEPSNOTIFY changes TS_STEPS, which the
  // server delivered as "0", to "1".
  ASSERT_EQ(instance->put_Field(CComBSTR(u"TS_STEPSNOTIFY"), _variant_t(1L)), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Text(instance, u"TS_STEPS"), u"1");
}

TEST_F(TestInstanceEntityTest, AVirtualInstanceNeedsATestBeforeItsPostAndAnswersItsTestsNoticesAfterIt) {
  CComPtr<ITSTest4> instance = NewInstance();
  ASSERT_TRUE(instance);
  // Without a test the post fails on the client side, as the call count below shows: no PostTSTest
  // request goes out.
  EXPECT_EQ(instance->Post(), kInstanceTestRequired);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"Test ID was not set, or has an invalid value, so TsTest cannot be created.");
  EXPECT_EQ(Server().CallCount("PostTSTest"), 0u);

  // Zero and negative test ids are refused by value alone. They get a different error from the
  // post without a test.
  for (LONG bad : {0L, -3L}) {
    EXPECT_EQ(instance->put_Field(CComBSTR(u"TC_TEST_ID"), _variant_t(bad)), kInstanceNotVirtual);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Test can't be virtual");
  }
  // A test the test factory does not know is refused with its lookup's error.
  EXPECT_TRUE(FAILED(instance->put_Field(CComBSTR(u"TC_TEST_ID"), _variant_t(9L))));
  // The list holds every number the test factory double was asked for. Only 9 is in it, so 0 and
  // -3 were turned down before any lookup.
  EXPECT_EQ(AskedTests(), std::vector<LONG>{9});
  // Test 5 is one of the two the factory double knows, so the put succeeds and the instance can be
  // posted.
  ASSERT_EQ(instance->put_Field(CComBSTR(u"TC_TEST_ID"), _variant_t(5L)), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());

  // The answer has to be queued before Post asks for it. It carries the new id and, nested in
  // FIELDS, the values the server assigned, such as the instance number.
  Server().Enqueue("PostTSTest", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                     {{"ID", "70"},
                                      {"FIELDS", kxtest::WriteFieldRecord({{"TC_TEST_ID", "5"},
                                                                           {"TC_TEST_INSTANCE", "1"}})}})));
  ASSERT_EQ(instance->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posted = kxtest::RequestRecords(Server(), "PostTSTest");
  ASSERT_EQ(posted.size(), 1u);
  // The test set was never put on the instance; 3 comes from the factory that made it. The
  // configuration was not set either and goes out as -1.
  EXPECT_EQ(ValueOf(posted[0], "TESTSET"), "3");
  EXPECT_EQ(ValueOf(posted[0], "TESTID"), "5");
  EXPECT_EQ(ValueOf(posted[0], "TESTCONFIGID"), "-1");
  EXPECT_EQ(ValueOf(posted[0], "METHOD"), "CREATE");
  // Only the presence of the item is checked, since ValueOf gives "<absent>" for a name the
  // request does not have.
  EXPECT_NE(ValueOf(posted[0], "NEW_VALUES"), "<absent>");
  EXPECT_EQ(events_.added, 1);
  _variant_t id;
  ASSERT_EQ(instance->get_ID(&id), S_OK);
  EXPECT_EQ(std::u16string(id.bstrVal), u"70");
  // The object cache holds it under its new key.
  CComPtr<ITSTest4> again = Instance(_variant_t(LONG{70}));
  // IsEqualObject compares COM identity, so this proves that the same object came back and not a
  // second one with equal data.
  EXPECT_TRUE(again.IsEqualObject(instance));

  // The server's record says "0" for the steps, so the "1" read further down can only come from
  // the notice. The payload is matched by case: "add_des" changes nothing, "ADD_DES" sets 1 and
  // "EMP_DES" sets 0 again.
  AnswerInstances({{70, {{"TC_TEST_ID", "5"}, {"TC_TEST_INSTANCE", "1"}, {"TS_STEPS", "0"}}}});
  NotifyFromTest(u"5", 1, u"add_des");
  EXPECT_EQ(Text(instance, u"TS_STEPS"), u"0");
  NotifyFromTest(u"5", 1, u"ADD_DES");
  EXPECT_EQ(Text(instance, u"TS_STEPS"), u"1");
  NotifyFromTest(u"5", 2, u"EMP_DES");
  EXPECT_EQ(Text(instance, u"TS_STEPS"), u"0");
}

TEST_F(TestInstanceEntityTest, TheOwnersMoveGivesTheTestSetItsIdAndTheStepParametersTheirText) {
  CComPtr<ITSTest4> instance = NewInstance();
  ASSERT_TRUE(instance);
  // The notices are handed straight to the data object behind the interface, without going through
  // the project's dependents as NotifyFromTest does.
  CKxBaseTSTest& data = InstanceData(instance);
  CNotifyPayload moved{9, CBstr(u"44")};
  CRemApiLinkXPtr link = ServerLink();
  EXPECT_EQ(data.OnNotify(moved, &link), S_OK);
  // The instance was made in test set 3, so 44 can only come from the notice. Both the typed
  // accessor and the field have to follow it.
  EXPECT_EQ(data.TestSetId(nullptr, link), 44);
  EXPECT_EQ(Text(instance, u"TC_CYCLE_ID"), u"44");
  CNotifyPayload parameters{20, CBstr(u"<params/>")};
  EXPECT_EQ(data.OnNotify(parameters, &link), S_OK);
  EXPECT_EQ(Text(instance, u"TS_STEP_PARAMS_DATA"), u"<params/>");
}

TEST_F(TestInstanceEntityTest, AnInstanceWithoutIdIsLoadedByItsTestAndInstanceNumber) {
  AnswerInstances({{81, {{"TC_TEST_INSTANCE", "2"}, {"TC_TEST_ID", "5"}, {"TC_STATUS", "Passed"}}}});
  // The key gives test 5 and instance number 2 but no id, which is what makes the load use those
  // two in place of IDS.
  CComPtr<ITSTest4> instance = Instance(_variant_t(u"5~2"));
  ASSERT_TRUE(instance);
  CComBSTR status;
  // The read is there to make sure the instance is loaded; its result does not matter. The error
  // text it may leave is taken away on the next line.
  static_cast<void>(instance->get_Status(&status));
  kxtest::TakeErrorDescription();
  const std::vector<FieldItems> loads = kxtest::RequestRecords(Server(), "GetTSTestValue");
  // Only the first request is examined, whichever of the calls above sent it. The fatal check
  // keeps loads[0] from being read in an empty list.
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(ValueOf(loads[0], "IDS"), "<absent>");
  EXPECT_EQ(ValueOf(loads[0], "TESTID"), "5");
  EXPECT_EQ(ValueOf(loads[0], "TEST_INSTANCE"), "2");
  // Keeps the four flags in the order in which the request has them, so one comparison checks both
  // that they are present and how they are ordered. Other items may stand between them.
  std::vector<std::string> last;
  for (const std::string& name : Names(loads[0]))
    if (name == "HAS_LINKAGE" || name == "INCLUDE_COVERAGE_INFO" || name == "INCLUDE_ALERTS_INFO" ||
        name == "INCLUDE_OLD_TO_NEW_KEY_MAPPING")
      last.push_back(name);
  EXPECT_EQ(last, (std::vector<std::string>{"HAS_LINKAGE", "INCLUDE_COVERAGE_INFO", "INCLUDE_ALERTS_INFO",
                                            "INCLUDE_OLD_TO_NEW_KEY_MAPPING"}));
}

TEST_F(TestInstanceEntityTest, TheServerDescribesTheInstanceAndMakesAConfigurationOfIt) {
  AnswerInstances({{57, {{"TC_TEST_INSTANCE", "1"}, {"TC_CYCLE_ID", "3"}}}});
  CComPtr<ITSTest4> instance = Instance(_variant_t(LONG{57}));
  ASSERT_TRUE(instance);
  struct Case {
    VARIANT_BOOL show;
    const char* steps;
  } cases[] = {{VARIANT_FALSE, "<absent>"}, {VARIANT_TRUE, "Y"}};
  for (const Case& c : cases) {
    // Clearing the recorded calls makes the size check of 1 hold for each pass by itself.
    Server().ClearCalls();
    Server().Enqueue("GenerateTestInstanceXML", kxtest::TextAnswer("<instance/>"));
    CComBSTR xml;
    ASSERT_EQ(instance->GenerateXMLDescription(c.show, &xml), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(std::u16string(xml ? static_cast<BSTR>(xml) : u""), u"<instance/>");
    const std::vector<FieldItems> sent = kxtest::RequestRecords(Server(), "GenerateTestInstanceXML");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ValueOf(sent[0], "ID"), "57");
    // A false flag is left out of the request altogether instead of being sent with a negative
    // value.
    EXPECT_EQ(ValueOf(sent[0], "SHOW_DESIGN_STEPS"), c.steps);
  }
  Server().ClearCalls();
  Server().Enqueue("GenerateTestConfigFromInstance", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"NEW_CONFIG_ID", "12"}})));
  LONG configuration = 0;
  ASSERT_EQ(instance->GenerateTestConfiguration(CComBSTR(u"c1"), &configuration), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(configuration, 12);
  const std::vector<FieldItems> sent = kxtest::RequestRecords(Server(), "GenerateTestConfigFromInstance");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ValueOf(sent[0], "NEW_CONFIG_NAME"), "c1");
  // The new configuration's id goes to the caller and is also taken over by the instance itself.
  EXPECT_EQ(InstanceData(instance).ConfigurationId(nullptr, ServerLink()), 12);
}

TEST_F(TestInstanceEntityTest, TheObjectsFacesKeepTheirFactoryNamesAndErrorInformation) {
  CComPtr<ITSTest4> instance = NewInstance();
  ASSERT_TRUE(instance);
  CComPtr<IDispatch> runs;
  // The refusal has its own code and text, and the out pointer stays null.
  EXPECT_EQ(instance->get_RunFactory(&runs), kInstanceVirtualRuns);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can not get RunFactory for virtual TSTest.");
  EXPECT_FALSE(runs);

  CComPtr<ILinkable> linkable;
  ASSERT_EQ(instance->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&linkable)), S_OK);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(linkable->get_BugLinkFactory(&first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(linkable->get_BugLinkFactory(&second), S_OK);
  EXPECT_TRUE(first);
  // Equal raw pointers show that the second call hands out the factory made by the first.
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(linkable->get_BugLinkFactory(nullptr), E_POINTER);

  // Late-bound names follow the members' order after the base interfaces' own.
  const auto dispid = [&](const char16_t* name) {
    // GetIDsOfNames takes a non-const string pointer, hence the cast.
    LPOLESTR text = const_cast<LPOLESTR>(name);
    DISPID id = -1;
    EXPECT_EQ(instance->GetIDsOfNames(GUID_NULL, &text, 1, 0, &id), S_OK) << KxToUtf8(name);
    return id;
  };
  // All ids are measured from Status, so the check does not depend on how many names the base
  // interfaces take up first. If Status were 20, RunFactory would have to be 21 and SubjectId 39.
  // Moving a member in the interface breaks this order for late-bound callers.
  const DISPID status = dispid(u"Status");
  struct Name {
    const char16_t* name;
    DISPID after;
  } names[] = {{u"RunFactory", 1}, {u"Name", 4}, {u"TestSet", 14}, {u"HasCoverage", 15},
               {u"GenerateTestConfiguration", 18}, {u"SubjectId", 19}};
  for (const Name& n : names) EXPECT_EQ(dispid(n.name), status + n.after) << KxToUtf8(n.name);

  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(instance->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&errors)), S_OK);
  // Automation clients ask this before they read the error text, so an interface that did not
  // answer S_OK would lose its descriptions.
  for (REFIID iid : {KxIidOf<ITSTest4>(), KxIidOf<ITSTest>(), KxIidOf<ILinkable>(), KxIidOf<ICoverable>(),
                     KxIidOf<IAlertable2>(), KxIidOf<IBaseField>(), KxIidOf<IMailableEntity>()})
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), S_OK);
}

TEST_F(TestInstanceEntityTest, AVirtualInstanceTakesNoServerLock) {
  CComPtr<ITSTest4> fresh = NewInstance();
  ASSERT_TRUE(fresh);
  VARIANT_BOOL changed = VARIANT_FALSE;
  // An instance that was never posted has nothing to lock on the server: the call gives the
  // success code S_FALSE and sends no ObjectLock request.
  EXPECT_EQ(fresh->LockObject(&changed), S_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
}

}  // namespace
