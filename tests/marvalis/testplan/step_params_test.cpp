// Step parameters as COM objects: a test's Params filled from the data it holds or loaded from the
// server, the name check of AddParam, and Save of a test instance's and of a run's values with the
// owner told through the project's subscriptions.
#include <string>
#include <utility>
#include <vector>

#include "connection/user_session.h"
#include "runtime/ids/extensible_id.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "test_plan_fixture.h"
#include "testplan/params/step_params.h"

namespace {

using plantest::FieldItems;

// The reply of GetStepParams: a record {ID, FIELDS} per parameter.
std::string StepParamsAnswer(const std::vector<std::pair<std::string, FieldItems>>& rows) {
  // FIELDS holds a whole record as its value, so the inner record is written before the outer one.
  // The text stays UTF-8, as the scripted answers take it.
  std::string text;
  for (const auto& row : rows) text += kxtest::WriteFieldRecord({{"ID", row.first}, {"FIELDS", kxtest::WriteFieldRecord(row.second)}});
  return text;
}

// "city" has a value row (9) with "Paris", "date" has none.
const std::vector<std::pair<std::string, FieldItems>> kOwnerRows = {
    {"31", {{"TP_NAME", "City"}, {"SP_ID", "9"}, {"SP_PARAM_ACTUAL_VALUE", "Paris"}}},
    {"32", {{"TP_NAME", "date"}}},
};

class StepParamsTest : public plantest::TestPlanTest {
 protected:
  // Returns a null pointer if the test gives no object, so the callers check the result with
  // ASSERT_TRUE before they use it. The checks in here are EXPECTs because a function that returns
  // a value cannot use ASSERT.
  CComPtr<IStepParams> ParamsOf(ITest3* test) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(test->get_Params(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IStepParams> params;
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IStepParams>(), reinterpret_cast<void**>(&params)), S_OK);
    }
    return params;
  }
  // A StepParams object of an owner, loaded from the scripted server with kOwnerRows.
  CComPtr<CStepParams> LoadedOwner(LONG type, LONG key1, LONG key2, LONG key3) {
    // The answer has to be queued before Load asks for it. Clearing the calls afterwards drops the
    // load's own request, so the tests count only what Save sends.
    CComPtr<CStepParams> made;
    EXPECT_EQ(Global::MakeStepParams(ServerLink(), &made), S_OK);
    Server().Enqueue("GetStepParams", kxtest::TextAnswer(StepParamsAnswer(kOwnerRows)));
    if (made) {
      EXPECT_EQ(made->Load(type, key1, key2, key3, -1, false), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    }
    Server().ClearCalls();
    return made;
  }
  // The key under which an owner's changes are announced: domain, project, id and table. The id is
  // the owner's second key, so 70 for an instance loaded with 5, 70 and 3.
  std::u16string OwnerKey(LONG id, const char16_t* table) {
    CKxUserSession* session = ServerLink().UserSession();
    return CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(table)).ToString().GetString();
  }
  // "city" cleared (its row goes) and "date" given a value (a new row), with the post answered.
  void ClearCityAndSetDate(CStepParams* params) {
    // Only the answer to the post is queued here. The removal is accepted in one test and refused
    // in another, so each queues its own, and for a run the post's answer stays unused. A failed
    // ASSERT leaves only this helper.
    ASSERT_EQ(params->ClearParam(_variant_t(u"city")), S_OK);
    ASSERT_EQ(params->put_ParamValue(_variant_t(u"date"), CComBSTR(u"today")), S_OK);
    Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer(""));
  }
  LONG Count(IStepParams* params) {
    // Starts at -1 so that a call that fails to write the count cannot pass for an empty
    // collection.
    LONG count = -1;
    EXPECT_EQ(params->get_Count(&count), S_OK);
    return count;
  }
};

TEST_F(StepParamsTest, ATestsParamsComeFromItsDataOrFromTheServer) {
  // `asks` says whether the parameters must come from the server. Only the exact word "Empty"
  // means that there are none: "Empty2" is neither that word nor taken as data, so it leads to a
  // load just as an empty text does.
  const struct {
    const char* name;
    std::string data;
    bool asks;
    LONG count;
  } cases[] = {
      {"known to have none", "Empty", false, 0},
      {"not known", "Empty2", true, 2},
      {"no data", "", true, 2},
      {"held by the test", StepParamsAnswer({{"40", {{"TP_NAME", "held"}}}}), false, 1},
  };
  // Each case gets an id of its own, 601 to 604, so that no case can pick up the data of the test
  // before it.
  LONG id = 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerTests({{++id, {{"TS_STEP_PARAMS_DATA", c.data}}}});
    CComPtr<ITest3> test = Test(id);
    ASSERT_TRUE(test);
    Server().ClearCalls();
    // An answer is queued only where a request is expected; in the other cases the count has to
    // come from the test's own data.
    if (c.asks) Server().Enqueue("GetStepParams", kxtest::TextAnswer(StepParamsAnswer(kOwnerRows)));
    CComPtr<IStepParams> params = ParamsOf(test);
    ASSERT_TRUE(params);
    EXPECT_EQ(Count(params), c.count);
    const std::vector<FieldItems> requests = Requests("GetStepParams");
    ASSERT_EQ(requests.size(), c.asks ? 1u : 0u);
    if (!c.asks) continue;
    const std::string self = std::to_string(id);
    // The whole record is compared, order included. The test's id appears twice, as KEY1 and as
    // OWNER_ID, and the two keys a test has no use for go out as -1.
    EXPECT_EQ(requests[0], (FieldItems{{"TYPE", "10"}, {"KEY1", self}, {"KEY2", "-1"}, {"KEY3", "-1"}, {"OLD_API", "Y"},
                                       {"FIELDS", "*"}, {"TABLE_NAME", "TEST_PARAMS"}, {"OWNER_ID", self},
                                       {"SP_ENTITY", "TEST"}}));
    kxtest::OutBstr value;
    // The reply has the name as "City"; the lookup ignores case.
    EXPECT_EQ(params->get_ParamValue(_variant_t(u"CITY"), &value), S_OK);
    EXPECT_EQ(value.Text(), u"Paris");
  }
}

TEST_F(StepParamsTest, AddParamChecksTheNameAndAddsNothing) {
  AnswerTests({{650, {{"TS_STEP_PARAMS_DATA", StepParamsAnswer(kOwnerRows)}}}});
  CComPtr<ITest3> test = Test(650);
  ASSERT_TRUE(test);
  CComPtr<IStepParams> params = ParamsOf(test);
  ASSERT_TRUE(params);
  // The tilde is one of the refused characters; it is also what separates a test's number from the
  // name in a prefixed parameter name.
  EXPECT_EQ(params->AddParam(CComBSTR(u"a~b"), CComBSTR(u"v")), KX_HR(0x80040057u));
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > ");
  // A good name gets S_OK and still adds nothing, so the count stays at the two held by the test.
  // DeleteParam behaves the same way.
  EXPECT_EQ(params->AddParam(CComBSTR(u"ok"), CComBSTR(u"v")), S_OK);
  EXPECT_EQ(Count(params), 2) << "parameters come from the server only";
  EXPECT_EQ(params->DeleteParam(_variant_t(u"city")), S_OK);
  EXPECT_EQ(Count(params), 2);
}

TEST_F(StepParamsTest, SaveOfATestInstanceSendsOnePostAndOneRemovalAndTellsTheInstance) {
  CComPtr<CStepParams> params = LoadedOwner(12, 5, 70, 3);
  ASSERT_TRUE(params);
  // The listener has to exist before Save, or it would miss the announcement. It listens for the
  // instance, id 70 in TESTCYCL, and not for test 5.
  plantest::KindListener instance(ServerLink(), 12, OwnerKey(70, u"TESTCYCL").c_str());
  ClearCityAndSetDate(params);
  Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "9,"}})));
  ASSERT_EQ(params->Save(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(ValueOf(posts[0], "SP_PARAM_NAME"), "date");
  EXPECT_EQ(ValueOf(posts[0], "SP_ENTITY"), "TESTCYCL");
  // "date" had no row, so it goes out in the form for a new row, which has no METHOD.
  EXPECT_EQ(ValueOf(posts[0], "METHOD"), "<absent>");
  const std::vector<FieldItems> removals = Requests("DeleteSimpleKeyEntity");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(ValueOf(removals[0], "IDS"), "9,");
  // One announcement for the whole save, although it took two requests.
  EXPECT_EQ(instance.Heard(), (std::vector<std::u16string>{u"20 "}));

  Server().ClearCalls();
  // No answers are queued for this save, since it is expected to send nothing.
  ASSERT_EQ(params->Save(), S_OK);
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity") + Server().CallCount("DeleteSimpleKeyEntity"), 0u);
  EXPECT_EQ(instance.Heard().size(), 1u) << "nothing saved, nobody told";
}

TEST_F(StepParamsTest, ARefusedRemovalIsAnsweredAndOnlyItIsRetried) {
  CComPtr<CStepParams> params = LoadedOwner(12, 5, 71, 3);
  ASSERT_TRUE(params);
  plantest::KindListener instance(ServerLink(), 12, OwnerKey(71, u"TESTCYCL").c_str());
  ClearCityAndSetDate(params);
  Server().Enqueue("DeleteSimpleKeyEntity",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u), "Row is locked", "locked")}});
  // The server's code comes back from Save unchanged, even though the post before it succeeded.
  EXPECT_EQ(params->Save(), static_cast<HRESULT>(0x80040666u));
  EXPECT_EQ(instance.Heard(), (std::vector<std::u16string>{u"20 "})) << "the post was stored";
  Server().ClearCalls();
  // Only the removal gets an answer, because the post of "date" went through and its mark is gone.
  Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "9,"}})));
  ASSERT_EQ(params->Save(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
  EXPECT_EQ(Requests("DeleteSimpleKeyEntity").size(), 1u);
}

TEST_F(StepParamsTest, ARunSendsNothingAndKeepsBothRequests) {
  CComPtr<CStepParams> params = LoadedOwner(8, 5, 40, -1);
  ASSERT_TRUE(params);
  const std::vector<FieldItems> loads = Requests("GetStepParams");
  // LoadedOwner has cleared the calls, so its load does not show up here and the counts below
  // begin at zero.
  EXPECT_TRUE(loads.empty()) << "the load's request was checked before";
  plantest::KindListener run(ServerLink(), 8, OwnerKey(40, u"RUN").c_str());
  ClearCityAndSetDate(params);
  ASSERT_EQ(params->Save(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity") + Server().CallCount("DeleteSimpleKeyEntity"), 0u)
      << "a run sends its values with its own post";
  // What an instance would have sent is kept in two separate texts, one for the values to post and
  // one for the rows to remove.
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(KxToUtf8(params->GetPendingRecord().GetString())), "SP_PARAM_NAME"), "date");
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(KxToUtf8(params->GetPendingRemovalRecord().GetString())), "IDS"), "9,");
  // The run is told although nothing was sent: putting the requests among the pending ones counts
  // as storing them.
  EXPECT_EQ(run.Heard(), (std::vector<std::u16string>{u"20 "}));
}

}  // namespace
