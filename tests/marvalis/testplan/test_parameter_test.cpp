// Test parameters: a new parameter's record and the test told it has parameters, the duplicate
// name, the trimmed name, the lock of the owner test, the removal with and without the removal of
// the parameter's uses, and the fetch of a versioned test's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/user_session.h"
#include "runtime/ids/versioned_id.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "test_plan_fixture.h"
#include "testplan/parameter_factories.h"

namespace {

using plantest::FieldItems;

// ParametersOf stores the owner test in test_, and TestField and Data(test_) read from it later. A
// test that goes through the fixture's factory must therefore call ParametersOf first.
class TestParameterTest : public plantest::TestPlanTest {
 protected:
  // The parameter factory of a stored test.
  CComPtr<IBaseFactory> ParametersOf(LONG testId) {
    // The answer has to be in place before the test is asked for. AnswerTests adds TS_TYPE
    // "MANUAL" to this record, so the owner arrives with just a name and a type.
    AnswerTests({{testId, {{"TS_NAME", "Owner"}}}});
    test_ = Test(testId);
    CComPtr<IBaseFactory> factory;
    // The EXPECT checks record a failure without stopping, so a null factory is handed back and
    // the caller's ASSERT_TRUE ends the test.
    if (!test_) return factory;
    CComPtr<ISupportTestParameters> parameters;
    EXPECT_EQ(test_->QueryInterface(KxIidOf<ISupportTestParameters>(), reinterpret_cast<void**>(&parameters)), S_OK);
    CComPtr<IDispatch> made;
    EXPECT_EQ(parameters->get_TestParameterFactory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    }
    return factory;
  }
  // Passing a VT_NULL variant to AddItem asks for a new, unposted parameter. If no item comes
  // back, the result is null and the caller has to check it.
  CComPtr<ITestParameter> NewParameter(IBaseFactory* factory) {
    CComPtr<IDispatch> item;
    VARIANT none;
    none.vt = VT_NULL;
    EXPECT_EQ(factory->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<ITestParameter> parameter;
    if (item) {
      EXPECT_EQ(item->QueryInterface(KxIidOf<ITestParameter>(), reinterpret_cast<void**>(&parameter)), S_OK);
    }
    return parameter;
  }
  // The parameters' records as GetSimpleKeyEntity answers them.
  static kxtest::WireAnswer ParameterRecords(const std::vector<std::pair<std::string, FieldItems>>& rows) {
    std::string text;
    for (const auto& row : rows)
      text += kxtest::WriteFieldRecord({{"ID", row.first}, {"FIELDS", kxtest::WriteFieldRecord(row.second)}});
    return kxtest::TextAnswer(text);
  }
  std::u16string TestField(const char16_t* field) {
    CKxBaseTest& data = Data(test_);
    // The guard is held until the function returns, so the value is read and copied out under the
    // object's lock.
    CKxBaseField::LockGuard guard(data);
    CBstr text;
    data.Fields().CurrentValue(CBstr(field), text);
    return text.GetString();
  }

  void TearDown() override {
    // The owner test is released before the base TearDown, which empties the factory and object
    // caches and restores the registries the test was made through.
    test_ = nullptr;
    plantest::TestPlanTest::TearDown();
  }

  CComPtr<ITest3> test_;
};

TEST_F(TestParameterTest, ANewParameterPostsItsOwnerNameAndCountFirstAndTheTestLearnsItHasParameters) {
  CComPtr<IBaseFactory> factory = ParametersOf(5);
  ASSERT_TRUE(factory);
  CComPtr<ITestParameter> parameter = NewParameter(factory);
  ASSERT_TRUE(parameter);
  // It starts as true so that the false expected below can come only from the call.
  VARIANT_BOOL used = VARIANT_TRUE;
  ASSERT_EQ(parameter->get_IsUsed(&used), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(used, VARIANT_FALSE);
  // Blanks at both ends, including the tab, are to be dropped: "  city \t" is read back as "city"
  // and is also posted that way.
  ASSERT_EQ(parameter->put_Name(CComBSTR(u"  city \t")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  kxtest::OutBstr name;
  ASSERT_EQ(parameter->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"city");
  ASSERT_EQ(parameter->put_DefaultValue(_variant_t(u"Paris")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // Calls made while the objects were set up are forgotten, so the single request counted below
  // belongs to Post.
  Server().ClearCalls();
  Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "31"}})));
  ASSERT_EQ(parameter->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // Names keeps the record's order, so this comparison checks the sequence of the items as well as
  // their presence.
  EXPECT_EQ(Names(posts[0]),
            (std::vector<std::string>{"TABLE_NAME", "OWNER_ID", "TP_NAME", "TP_REF_COUNT", "METHOD", "NEW_VALUES"}));
  EXPECT_EQ(ValueOf(posts[0], "TABLE_NAME"), "TEST_PARAMS");
  EXPECT_EQ(ValueOf(posts[0], "OWNER_ID"), "5");
  EXPECT_EQ(ValueOf(posts[0], "TP_NAME"), "city");
  EXPECT_EQ(ValueOf(posts[0], "TP_REF_COUNT"), "0");
  EXPECT_EQ(ValueOf(posts[0], "METHOD"), "CREATE");
  const FieldItems newValues = kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES"));
  EXPECT_EQ(ValueOf(newValues, "TP_DEFAULT_VALUE"), "Paris");
  // The name, owner and count already travel at the top level of the request, the owner as
  // OWNER_ID, and must not be repeated among the new values.
  for (const char* sent : {"TP_NAME", "TP_TEST_ID", "TP_REF_COUNT"})
    EXPECT_EQ(ValueOf(newValues, sent), "<absent>") << sent;
  // The record scripted by ParametersOf has no HAS_TEST_PARAMS, so the "Y" must have been set on
  // the owner by posting the parameter.
  EXPECT_EQ(TestField(u"HAS_TEST_PARAMS"), u"Y");
  EXPECT_EQ(TestField(u"TS_STEP_PARAMS_DATA"), u"Empty2") << "the test's parameter data is read again";
}

TEST_F(TestParameterTest, ADuplicateNameIsAnsweredAndTheParameterStaysNew) {
  CComPtr<IBaseFactory> factory = ParametersOf(6);
  ASSERT_TRUE(factory);
  CComPtr<ITestParameter> parameter = NewParameter(factory);
  ASSERT_TRUE(parameter);
  ASSERT_EQ(parameter->put_Name(CComBSTR(u"city")), S_OK);
  // The server's packet carries the text "duplicate". The code must come back from Post unchanged,
  // while the description is replaced by a message written for the user.
  Server().Enqueue("PostSimpleKeyEntity",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x8004200Bu), "duplicate", "")}});
  EXPECT_EQ(parameter->Post(), static_cast<HRESULT>(0x8004200Bu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"A Parameter with this name already exists.");
  // It starts as false, so a true result shows that the failed Post left the parameter unsaved.
  VARIANT_BOOL isNew = VARIANT_FALSE;
  ASSERT_EQ(parameter->get_Virtual(&isNew), S_OK);
  EXPECT_EQ(isNew, VARIANT_TRUE);
}

TEST_F(TestParameterTest, LockingAParameterLocksItsTestAndUnlockingLetsItGo) {
  CComPtr<IBaseFactory> factory = ParametersOf(7);
  ASSERT_TRUE(factory);
  // The reply is queued before get_Item, which fetches parameter 41 by its key. TP_TEST_ID 7 names
  // the same owner as the factory's.
  Server().Enqueue("GetSimpleKeyEntity", ParameterRecords({{"41", {{"TP_NAME", "city"}, {"TP_TEST_ID", "7"}}}}));
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(_variant_t(41L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IObjectLockingSupport> parameter;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IObjectLockingSupport>(), reinterpret_cast<void**>(&parameter)), S_OK);
  Server().ClearCalls();
  // The lock reply is keyed by the owner, TEST_7, and not by parameter 41. It names the session's
  // own user as the holder, which lets the test count as locked by this session.
  Server().Enqueue("ObjectLock",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord(
                       {{"TEST_7", kxtest::WriteFieldRecord({{"LOCKED", "Y"}, {"LK_USER", KxToUtf8(UserName())},
                                                              {"LK_LOCK_TIME_OUT", "1"}})}})));
  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(parameter->LockObject(&locked), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(locked, VARIANT_FALSE) << "the parameter itself holds no lock";
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u) << "the test locked itself";
  EXPECT_TRUE(Data(test_).IsLocked());
  Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
  ASSERT_EQ(parameter->UnLockObject(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The unlock request must name the test with key 7, which shows that the parameter passes the
  // release on to its owner too.
  const std::vector<FieldItems> unlocks = Requests("ObjectUnlock");
  ASSERT_EQ(unlocks.size(), 1u);
  EXPECT_EQ(unlocks[0], (FieldItems{{"TYPE", "TEST"}, {"KEY", "7"}}));
}

// Each case removes parameter 3 together with its uses while 4 remains, then removes 4 the plain
// way. The owner's flag follows the server's replies, first "Y" and then "N".
TEST_F(TestParameterTest, RemovingWithTheUsesAsksForThemOnceAndHandsOutWhatTheServerReports) {
  const struct {
    const char* name;
    std::string results;  // "<absent>": the reply has none
    const char16_t* handed;
  } cases[] = {
      {"reported", "step 2 of test 8", u"step 2 of test 8"},
      {"nothing reported", "<absent>", u""},
  };
  // The counter is raised before use, so the cases work on tests 21 and 22 and do not share an
  // owner.
  LONG testId = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = ParametersOf(++testId);
    ASSERT_TRUE(factory);
    CComPtr<ITestParameterFactory2> parameters;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<ITestParameterFactory2>(), reinterpret_cast<void**>(&parameters)), S_OK);
    Server().Enqueue("GetSimpleKeyEntity", ParameterRecords({{"3", {{"TP_NAME", "a"}}}, {"4", {{"TP_NAME", "b"}}}}));
    FieldItems reply = {{"IDS", "3"}, {"HAS_TEST_PARAMS", "Y"}};
    // The item is left out entirely in the second case, since a missing result must be handed out
    // as an empty string with S_OK.
    if (c.results != "<absent>") reply.push_back({"AUTO_DELETION_RESULTS", c.results});
    Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord(reply)));
    Server().ClearCalls();
    kxtest::OutBstr results;
    ASSERT_EQ(parameters->RemoveFlowItemAndAutoDeleteFromTestLevel(_variant_t(3L), &results), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(results.Text(), c.handed);
    std::vector<FieldItems> removals = Requests("DeleteSimpleKeyEntity");
    ASSERT_EQ(removals.size(), 1u);
    // The request for removing the uses is marked by the presence of
    // AUTO_DELETION_FOR_TEST_PARAMS, whose value is empty. The whole record is compared, so an
    // extra item would fail too.
    EXPECT_EQ(removals[0], (FieldItems{{"TABLE_NAME", "TEST_PARAMS"},
                                       {"IDS", "3"},
                                       {"OWNER_ID", std::to_string(testId)},
                                       {"AUTO_DELETION_FOR_TEST_PARAMS", ""}}));
    EXPECT_EQ(TestField(u"HAS_TEST_PARAMS"), u"Y");

    Server().ClearCalls();
    Server().Enqueue("DeleteSimpleKeyEntity",
                     kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "4"}, {"HAS_TEST_PARAMS", "N"}})));
    ASSERT_EQ(factory->RemoveItem(_variant_t(4L)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    removals = Requests("DeleteSimpleKeyEntity");
    ASSERT_EQ(removals.size(), 1u);
    // ValueOf tells a missing item from an empty one, so this proves that the plain removal does
    // not send the marker at all.
    EXPECT_EQ(ValueOf(removals[0], "AUTO_DELETION_FOR_TEST_PARAMS"), "<absent>");
    EXPECT_EQ(TestField(u"HAS_TEST_PARAMS"), u"N") << "the test learns it has none left";
  }
}

// The factory is created directly here and gets its owner as a key text, so that the same test 9
// can be given once without a version and once as version 3.
TEST_F(TestParameterTest, TheParametersOfAVersionedTestComeFromItsHistory) {
  const struct {
    const char* name;
    bool versioned;
    const char* function;
  } cases[] = {{"current", false, "GetSimpleKeyEntity"}, {"version 3", true, "GetHistStepParams"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<CTestParameterFactory> made;
    ASSERT_EQ(KxCreate<CTestParameterFactory>(&made), S_OK);
    CKxUserSession* session = ServerLink().UserSession();
    const CBstr key = c.versioned
                          ? CVersionedID(session->DomainName(), session->ProjectName(), 9, CBstr(u"TEST"), 3).ToString()
                          : CExtensibleID(session->DomainName(), session->ProjectName(), 9, CBstr(u"TEST")).ToString();
    // The owner is parsed from the key during initialization, which is why OwnerTestId is checked
    // only after it.
    ASSERT_EQ(made->InitializeFactory(10, _variant_t(key.GetString()), false, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(made->OwnerTestId(), 9);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    Server().ClearCalls();
    // The reply is queued only under the function this case expects, and the request count below
    // confirms that this function was the one called.
    Server().Enqueue(c.function, ParameterRecords({{"3", {{"TP_NAME", "a"}}}}));
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    const std::vector<FieldItems> fetches = Requests(c.function);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(ValueOf(fetches[0], "TABLE_NAME"), "TEST_PARAMS");
    EXPECT_EQ(ValueOf(fetches[0], "OWNER_ID"), "9");
    // The version taken from the key must reach the history request as "3". The current test's
    // request must leave the item out.
    EXPECT_EQ(ValueOf(fetches[0], "VERSION_NUMBER"), c.versioned ? "3" : "<absent>");
  }
}

}  // namespace
