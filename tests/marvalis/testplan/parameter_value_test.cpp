// Parameter values: only the actual value may be set, a test instance's first value of its own is
// created with its owner's table and the row id kept, the removal of a value row (none when the
// owner has no row), an object that is no entity, and the summary that only test instances give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/user_session.h"
#include "runtime/ids/extensible_id.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/link_answers.h"
#include "test_plan_fixture.h"
#include "testplan/parameter_factories.h"

namespace {

using plantest::FieldItems;

// The owner type passed to InitForOwner for the values of a test instance; its rows carry the
// entity name TESTCYCL.
constexpr LONG kTestInstance = 12;

class ParameterValueTest : public plantest::TestPlanTest {
 protected:
  // A factory of the values of test instance 70 of test 5 (key 3: 3).
  CComPtr<IBaseFactory> ValuesOf(LONG ownerType, LONG ownerId = 70) {
    // When creating or setting up the factory fails, the failure is recorded here without ending
    // the test, so callers check the returned pointer before using it.
    CComPtr<CParameterValueFactory> made;
    EXPECT_EQ(KxCreate<CParameterValueFactory>(&made), S_OK);
    CComPtr<IBaseFactory> factory;
    if (!made) return factory;
    EXPECT_EQ(made->InitForOwner(false, 5, _variant_t(ownerId), 3, ownerType, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    // The returned pointer holds a reference of its own, so the factory lives on after made goes
    // out of scope.
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
  // The value of parameter `id` as the server shows it to the owner: every field the factory reads
  // at once, the given ones as given.
  CComPtr<IParameterValue> Value(IBaseFactory* factory, LONG id, const FieldItems& given) {
    // The answer is queued first because get_Item asks the server for the value.
    AnswerValue(id, given);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IParameterValue> value;
    if (item) {
      EXPECT_EQ(item->QueryInterface(KxIidOf<IParameterValue>(), reinterpret_cast<void**>(&value)), S_OK);
    }
    // The calls made while fetching are forgotten, so a test counts only the requests of the step
    // it is about.
    Server().ClearCalls();
    return value;
  }
  // The next GetSimpleKeyEntity answers the value of parameter `id` with every field the factory
  // reads at once, the given ones as given.
  void AnswerValue(LONG id, const FieldItems& given) {
    // The given fields go first and every missing one is added as empty, so a later read of any of
    // them finds an answer and needs no further request.
    FieldItems fields = given;
    for (const char* name : {"TP_ID", "TP_NAME", "TP_DESCRIPTION", "TP_DEFAULT_VALUE", "TP_TEST_ID", "TP_REF_COUNT",
                             "SP_ID", "SP_ENTITY", "SP_OWNER_ID", "SP_TEST_PARAM_ID", "SP_PARAM_ACTUAL_VALUE"}) {
      if (ValueOf(given, name) == "<absent>") fields.push_back({name, ""});
    }
    // The answer is a record within a record: the parameter's id outside, and the fields as text
    // in FIELDS.
    const FieldItems record = {{"ID", std::to_string(id)}, {"FIELDS", kxtest::WriteFieldRecord(fields)}};
    Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord(record)));
  }
  std::u16string OwnerKey(LONG id, const char16_t* table) {
    // Domain and project come from the live session, so the key matches the one the changed object
    // is announced under.
    CKxUserSession* session = ServerLink().UserSession();
    return CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(table)).ToString().GetString();
  }
  std::u16string Read(IParameterValue* value, const char16_t* field) {
    _variant_t read;
    EXPECT_EQ(value->get_Field(CComBSTR(field), &read), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Null and empty variants are read as an empty text, so a missing value fails a comparison and
    // not the conversion.
    return read.vt == VT_NULL || read.vt == VT_EMPTY ? u"" : std::u16string(CBstr(read).GetString());
  }
};

// The field name is matched in any case, so both spellings of the actual value are accepted. The
// parameter's name and the row's entity are refused with the same code and message.
TEST_F(ParameterValueTest, OnlyTheActualValueMayBeSet) {
  CComPtr<IBaseFactory> factory = ValuesOf(kTestInstance);
  ASSERT_TRUE(factory);
  CComPtr<IParameterValue> value = Value(factory, 31, {{"TP_NAME", "city"}, {"SP_ID", "9"}, {"SP_ENTITY", "TESTCYCL"}});
  ASSERT_TRUE(value);
  const struct {
    const char16_t* field;
    HRESULT expected;
  } cases[] = {
      {u"TP_NAME", static_cast<HRESULT>(0x80041389u)},
      {u"SP_ENTITY", static_cast<HRESULT>(0x80041389u)},
      {u"sp_param_actual_value", S_OK},
      {u"SP_PARAM_ACTUAL_VALUE", S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.field));
    const HRESULT hr = value->put_Field(CComBSTR(c.field), _variant_t(u"x"));
    // Taken right after the call and before any other, so the message belongs to this put; it is
    // also printed when the result is not the expected one.
    const std::u16string error = kxtest::TakeErrorDescription();
    EXPECT_EQ(hr, c.expected) << KxToUtf8(error);
    if (FAILED(c.expected)) {
      EXPECT_EQ(error, u"An Illegal put_field command was received (Only actual_value may be modified).");
    }
  }
  // The refused put must not have changed the field, while the accepted one is visible before any
  // post.
  EXPECT_EQ(Read(value, u"TP_NAME"), u"city");
  _variant_t actual;
  ASSERT_EQ(value->get_ActualValue(&actual), S_OK);
  EXPECT_EQ(std::u16string(CBstr(actual).GetString()), u"x");
}

// In both cases the post must be a CREATE for instance 70. The second value comes from row 9,
// owned by test 5; updating that row would change the value for the test itself, so the shown
// SP_ID and SP_OWNER_ID must not be reused.
TEST_F(ParameterValueTest, AValueShownFromTheTestGetsARowOfTheInstanceAndTheInstanceIsTold) {
  // Without a row of its own the new row's id is kept; a value shown from the test's row is read
  // again (its row and owner are the server's to tell).
  const struct {
    const char* name;
    const char* rowId;
    const char* shownEntity;
    bool readsAgain;
  } cases[] = {{"no row", "-1", "TESTCYCL", false}, {"the test's row", "9", "TEST", true}};
  LONG id = 31;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = ValuesOf(kTestInstance);
    ASSERT_TRUE(factory);
    // The id goes up before each use, so the two cases work on parameters 32 and 33 and share no
    // value.
    CComPtr<IParameterValue> value =
        Value(factory, ++id,
              {{"TP_NAME", "city"}, {"SP_ID", c.rowId}, {"SP_ENTITY", c.shownEntity}, {"SP_OWNER_ID", "5"},
               {"SP_TEST_PARAM_ID", std::to_string(id)}, {"SP_PARAM_ACTUAL_VALUE", "Paris"}});
    ASSERT_TRUE(value);
    // The listener has to exist before the post, or the notice to the instance would be missed. It
    // listens under the key of instance 70, not that of the parameter value.
    plantest::KindListener instance(ServerLink(), kTestInstance, OwnerKey(70, u"TESTCYCL").c_str());
    ASSERT_EQ(value->put_ActualValue(_variant_t(u"Rome")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // The answer carries the id of the new row, 77, which the first case must show afterwards
    // without asking again.
    Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "77"}})));
    ASSERT_EQ(value->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> posts = Requests("PostSimpleKeyEntity");
    ASSERT_EQ(posts.size(), 1u);
    // The order of the items is part of the check, not just their presence.
    EXPECT_EQ(Names(posts[0]),
              (std::vector<std::string>{"ID", "TABLE_NAME", "NEW_VALUES", "TP_TEST_ID", "OWNER_ID",
                                        "SP_PARAM_ACTUAL_VALUE", "METHOD", "SP_ORIGIN_TEST", "SP_PARAM_NAME",
                                        "SP_TEST_PARAM_ID", "SP_ENTITY", "SP_OWNER_ID"}));
    EXPECT_EQ(ValueOf(posts[0], "TABLE_NAME"), "STEP_PARAMS");
    EXPECT_EQ(ValueOf(posts[0], "METHOD"), "CREATE");
    EXPECT_EQ(ValueOf(posts[0], "SP_ENTITY"), "TESTCYCL");
    EXPECT_EQ(ValueOf(posts[0], "SP_OWNER_ID"), "70");
    EXPECT_EQ(ValueOf(posts[0], "SP_ORIGIN_TEST"), "-1");
    EXPECT_EQ(ValueOf(posts[0], "SP_PARAM_NAME"), "city");
    EXPECT_EQ(ValueOf(posts[0], "TP_TEST_ID"), "5");
    EXPECT_EQ(ValueOf(posts[0], "SP_PARAM_ACTUAL_VALUE"), "Rome");
    // The new value is sent twice, as an item of the request and inside the NEW_VALUES record, and
    // both must agree.
    EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES")), "SP_PARAM_ACTUAL_VALUE"), "Rome");
    // Exactly one notice is expected for one post.
    EXPECT_EQ(instance.Heard(), (std::vector<std::u16string>{u"20 "}));
    // The post is dropped from the list so that the count at the end covers only what the two
    // reads cause.
    Server().ClearCalls();
    // The answer is queued only where a new read is expected; its row id 78 differs from the 77 of
    // the post, so the two sources cannot be confused.
    if (c.readsAgain) {
      AnswerValue(id, {{"TP_NAME", "city"}, {"SP_ID", "78"}, {"SP_ENTITY", "TESTCYCL"}, {"SP_OWNER_ID", "70"},
                       {"SP_PARAM_ACTUAL_VALUE", "Rome"}});
    }
    EXPECT_EQ(Read(value, u"SP_ID"), c.readsAgain ? u"78" : u"77");
    EXPECT_EQ(Read(value, u"SP_ENTITY"), u"TESTCYCL");
    // One request serves both reads: the first fetches the fields again and the second finds them
    // there.
    EXPECT_EQ(Server().CallCount("GetSimpleKeyEntity"), c.readsAgain ? 1u : 0u);
  }
}

// A row id of -1 means that the owner has no row of its own. Removing such a value succeeds
// without a request, since there is nothing to delete.
TEST_F(ParameterValueTest, RemovingAValueDeletesItsRowOnlyWhenItHasOne) {
  const struct {
    const char* name;
    const char* rowId;
    bool sends;
  } cases[] = {{"no row", "-1", false}, {"row 9", "9", true}};
  LONG id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = ValuesOf(kTestInstance);
    ASSERT_TRUE(factory);
    CComPtr<IParameterValue> value =
        Value(factory, ++id, {{"TP_NAME", "city"}, {"SP_ID", c.rowId}, {"SP_ENTITY", "TESTCYCL"}});
    ASSERT_TRUE(value);
    // An answer is prepared only for the case that sends; the other must get by without one.
    if (c.sends) {
      Server().Enqueue("DeleteSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "9"}})));
    }
    // The value is passed as an object, so the factory can take the row id and the entity from it.
    ASSERT_EQ(factory->RemoveItem(_variant_t(static_cast<IDispatch*>(value.p))), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> removals = Requests("DeleteSimpleKeyEntity");
    ASSERT_EQ(removals.size(), c.sends ? 1u : 0u);
    if (!c.sends) continue;
    // The request deletes by the row id, 9, and not by the parameter's id. The id list ends in a
    // comma even for one row, and the owner and the test, 70 and 5, go along with it.
    EXPECT_EQ(removals[0], (FieldItems{{"TABLE_NAME", "STEP_PARAMS"},
                                       {"IDS", "9,"},
                                       {"SP_ENTITY", "TESTCYCL"},
                                       {"SP_OWNER_ID", "70"},
                                       {"KEY1", "5"}}));
  }
}

TEST_F(ParameterValueTest, AnObjectThatIsNoEntityIsRefused) {
  CComPtr<IBaseFactory> factory = ValuesOf(kTestInstance);
  ASSERT_TRUE(factory);
  // A second factory serves as the wrong object: it supports IDispatch as a value does, so only
  // the check for an entity can turn it away.
  CComPtr<IBaseFactory> notAnEntity = ValuesOf(kTestInstance, 71);
  ASSERT_TRUE(notAnEntity);
  CComPtr<IDispatch> object;
  ASSERT_EQ(notAnEntity->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(factory->RemoveItem(_variant_t(object.p)), static_cast<HRESULT>(0x8004138Au));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid object has been passed.");
  // The refusal comes before any request, so nothing is deleted on the server.
  EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), 0u);
}

// The interface is there for either owner type, and only the call itself tells them apart: a
// design step's factory answers E_NOTIMPL without asking the server.
TEST_F(ParameterValueTest, OnlyATestInstanceFactoryGivesTheSummary) {
  const struct {
    const char* name;
    LONG ownerType;
    HRESULT expected;
  } cases[] = {{"design step", 4, E_NOTIMPL}, {"test instance", kTestInstance, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = ValuesOf(c.ownerType);
    ASSERT_TRUE(factory);
    CComPtr<IParameterValueFactory> values;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<IParameterValueFactory>(), reinterpret_cast<void**>(&values)), S_OK);
    // Setting up the factory may have made calls of its own, which must not count here.
    Server().ClearCalls();
    if (SUCCEEDED(c.expected)) {
      Server().Enqueue("GetTestInstancesParametersSummary", kxtest::TextAnswer("{SUMMARY:as the server has it}"));
    }
    kxtest::OutBstr summary;
    EXPECT_EQ(values->TestInstancesParametersSummary(CComBSTR(u"70,71"), &summary), c.expected);
    const std::vector<FieldItems> asked = Requests("GetTestInstancesParametersSummary");
    // A fatal check, because the lines below read the first request and must not do so when there
    // is none.
    ASSERT_EQ(asked.size(), SUCCEEDED(c.expected) ? 1u : 0u);
    if (asked.empty()) continue;
    // The id list goes out as it was given, and the server's answer comes back as plain text
    // without being read as a record.
    EXPECT_EQ(asked[0], (FieldItems{{"TABLE_NAME", "TEST_PARAMS"}, {"IDS", "70,71"}}));
    EXPECT_EQ(summary.Text(), u"{SUMMARY:as the server has it}");
  }
}

}  // namespace
