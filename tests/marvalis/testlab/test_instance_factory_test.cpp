// The test-instance factory: its item keys, the composite keys a list maps and the deletion drops,
// AddItem in its forms and refusals, and the list requests of a test set's factory and of a flat
// view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connection/project_object_makers.h"
#include "support/error_text.h"
#include "support/server/field_record.h"
#include "support/server/request_records.h"
#include "test_instance_fixture.h"

namespace {

using kxtest::FieldItems;
using labtest::Array;
using labtest::TestInstanceTest;

// As in the decimal numbers beside them, the low 16 bits hold the error number: 0x13EF is 5103 and
// 0x29FE is 10750.
constexpr HRESULT kInstanceArrayCount = KX_HR(0x800413EFu);   // 5103
constexpr HRESULT kInstanceTestMissing = KX_HR(0x800429FEu);  // 10750

// Asks the factory directly for the keys it forms and reads back the records it posts, next to the
// calls made through its COM interface.
class TestInstanceFactoryTest : public TestInstanceTest {
 protected:
  // The expected result is checked here with a non-fatal expectation, so a call can be nested in
  // another one or, for a refusal, made only for its result.
  CBstr KeyOf(const _variant_t& id, HRESULT expected = S_OK) {
    CBstr key;
    EXPECT_EQ(instances_->IdToKey(id, key), expected);
    return key;
  }
  // Every record of every PostTSTest call.
  std::vector<FieldItems> PostedRecords() {
    // In each call the first argument that starts with a brace is taken as the record text, and
    // the break skips the arguments after it. One argument can hold several records. All are put
    // into one list, so the result does not show how they were spread over calls.
    std::vector<FieldItems> records;
    for (const kxtest::ServerCall& call : Server().CallsOf("PostTSTest"))
      for (const kxtest::TypedItem& argument : call.arguments)
        if (!argument.value.empty() && argument.value[0] == '{') {
          for (FieldItems& record : kxtest::ReadFieldRecords(argument.value)) records.push_back(record);
          break;
        }
    return records;
  }
  // Builds the server's answer to an add from pairs of new id and test. The records are written
  // one after another into a single text, so {"71", "5"} and {"72", "6"} give two records, both
  // with instance number 1.
  static kxtest::WireAnswer Added(std::vector<std::pair<std::string, std::string>> ids) {
    std::string text;
    for (const auto& [id, test] : ids)
      text += kxtest::WriteFieldRecord(
          {{"ID", id}, {"FIELDS", kxtest::WriteFieldRecord({{"TC_TEST_ID", test}, {"TC_TEST_INSTANCE", "1"}})}});
    return kxtest::TextAnswer(text);
  }
};

TEST_F(TestInstanceFactoryTest, ItemKeysJoinTheTestSetTestAndInstance) {
  // The order differs between the forms: an array has test, instance, test set, while text and key
  // have the test set first. So {5, 2, 9} becomes "9~5~2" but the text "4~5~2" stays as it is. A
  // missing test set is filled in with the factory's own 3, and a missing instance number is left
  // off, as in "3~7".
  struct Case {
    const char* name;
    _variant_t id;
    const char16_t* key;
  } cases[] = {
      {"test and instance", Array({_variant_t(5L), _variant_t(2L)}), u"3~5~2"},
      {"one test", Array({_variant_t(7L)}), u"3~7"},
      {"test, instance, test set", Array({_variant_t(5L), _variant_t(2L), _variant_t(9L)}), u"9~5~2"},
      {"two-part text", _variant_t(u"5~2"), u"3~5~2"},
      {"three-part text", _variant_t(u"4~5~2"), u"4~5~2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::u16string(KeyOf(c.id).GetString()), c.key);
  }
  // Four elements are one more than the longest form. The key function and Item refuse them with
  // the same code, and Item also leaves a description.
  KeyOf(Array({_variant_t(1L), _variant_t(2L), _variant_t(3L), _variant_t(4L)}), kInstanceArrayCount);
  CComPtr<IDispatch> item;
  EXPECT_EQ(Base(instances_)->get_Item(Array({_variant_t(1L), _variant_t(2L), _variant_t(3L), _variant_t(4L)}), &item),
            kInstanceArrayCount);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Wrong number of array elements.");
}

TEST_F(TestInstanceFactoryTest, AListedInstanceIsFoundByItsCompositeKeyUntilItIsDeleted) {
  AnswerInstances({{90, {{"TC_TEST_ID", "5"}, {"TC_TEST_INSTANCE", "2"}, {"TC_CYCLE_ID", "3"}}}});
  CComPtr<IList> list;
  // Listing is what teaches the factory that test set 3, test 5, instance 2 is the id 90. Without
  // it the composite text would not lead to the id's key.
  ASSERT_EQ(Base(instances_)->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const CBstr idKey = KeyOf(_variant_t(LONG{90}));
  // Both spellings now give one key, so the instance is found under either of them.
  EXPECT_EQ(std::u16string(KeyOf(_variant_t(u"3~5~2")).GetString()), std::u16string(idKey.GetString()));
  CComPtr<ITSTest4> instance = Instance(_variant_t(u"3~5~2"));
  ASSERT_TRUE(instance);
  _variant_t id;
  ASSERT_EQ(instance->get_ID(&id), S_OK);
  EXPECT_EQ(std::u16string(id.bstrVal), u"90");
  // The test lets go of its own reference before the item is deleted.
  instance = nullptr;

  // The server's answer names the ids it deleted, here the one that was asked for.
  Server().Enqueue("DeleteTSTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "90"}})));
  ASSERT_EQ(Base(instances_)->RemoveItem(_variant_t(LONG{90})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> deleted = kxtest::RequestRecords(Server(), "DeleteTSTest");
  ASSERT_EQ(deleted.size(), 1u);
  // The whole record is compared, so an extra item in the request would fail the test too.
  EXPECT_EQ(deleted[0], (FieldItems{{"TESTSET", "3"}, {"IDS", "90"}}));
  // With the mapping dropped, the composite text is its own key again and no longer leads to the
  // deleted id.
  EXPECT_EQ(std::u16string(KeyOf(_variant_t(u"3~5~2")).GetString()), u"3~5~2");
}

TEST_F(TestInstanceFactoryTest, AddingATestPostsOneRecordAndHandsOutTheNewInstance) {
  // Two answers are prepared: one for the post, which gives the new id 71, and one for any load of
  // that instance afterwards.
  Server().Enqueue("PostTSTest", Added({{"71", "5"}}));
  AnswerInstances({{71, {{"TC_TEST_ID", "5"}, {"TC_TEST_INSTANCE", "1"}, {"TC_CYCLE_ID", "3"}}}});
  CComPtr<IDispatch> item;
  ASSERT_EQ(Base(instances_)->AddItem(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The number 5 alone is enough for a full record: the test set comes from the factory and the
  // tester is sent as an empty text.
  EXPECT_EQ(PostedRecords(), (std::vector<FieldItems>{{{"TESTSET", "3"}, {"TESTID", "5"}, {"TESTER", ""}}}));
  EXPECT_EQ(events_.added, 1);
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(KxIidOf<ITSTest4>(), reinterpret_cast<void**>(&instance)), S_OK);
  _variant_t id;
  ASSERT_EQ(instance->get_ID(&id), S_OK);
  EXPECT_EQ(std::u16string(id.bstrVal), u"71");
  // The factory's adding state has to be over once AddItem returns; the refusals further down
  // check the same.
  EXPECT_FALSE(Instances().Adding());
}

TEST_F(TestInstanceFactoryTest, AddingAnArrayOfTestsPostsARecordEachAndHandsOutAList) {
  // One answer carries both new instances, in the order of the tests in the array.
  Server().Enqueue("PostTSTest", Added({{"71", "5"}, {"72", "6"}}));
  CComPtr<IDispatch> item;
  ASSERT_EQ(Base(instances_)->AddItem(Array({_variant_t(5L), _variant_t(6L)}), &item), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(PostedRecords(), (std::vector<FieldItems>{{{"TESTSET", "3"}, {"TESTID", "5"}, {"TESTER", ""}},
                                                      {{"TESTSET", "3"}, {"TESTID", "6"}, {"TESTER", ""}}}));
  CComPtr<IList> list;
  // An array gives back a list where a single number gives back the instance itself, so callers
  // have to ask for a different interface.
  ASSERT_EQ(item->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // In contrast to the single add, which counts one event, adding an array raises no added-item
  // event on the connection.
  EXPECT_EQ(events_.added, 0);
}

// The array's first element is valid, so its refusal shows that nothing is posted for the good
// part of a bad array. Test 8 is unknown to the test factory double, whose E_FAIL comes through
// unchanged.
TEST_F(TestInstanceFactoryTest, BadItemDataIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    _variant_t data;
    HRESULT expected;
  } cases[] = {
      {"empty", _variant_t(), E_INVALIDARG},
      {"an array element below 1", Array({_variant_t(5L), _variant_t(-1L)}), E_INVALIDARG},
      {"an unknown test", _variant_t(8L), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> item;
    EXPECT_EQ(Base(instances_)->AddItem(c.data, &item), c.expected);
    EXPECT_FALSE(item);
  }
  EXPECT_EQ(Server().CallCount("PostTSTest"), 0u);
  // A refusal must not leave the factory in its adding state either.
  EXPECT_FALSE(Instances().Adding());

  // Null makes a virtual instance without asking the server.
  CComPtr<ITSTest4> instance = NewInstance();
  ASSERT_TRUE(instance);
  // Starts as false, so the true below has to be written by the getter.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  ASSERT_EQ(instance->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
  EXPECT_EQ(Server().CallCount("PostTSTest"), 0u);
}

TEST_F(TestInstanceFactoryTest, AMissingTestOnTheServerIsNamed) {
  // The server's own text is "gone", but the caller gets the client's wording together with the
  // unchanged code. The cast is needed because the value does not fit a signed 32-bit number as
  // written.
  Server().Enqueue("PostTSTest", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800429FEu), "gone")}});
  CComPtr<IDispatch> item;
  EXPECT_EQ(Base(instances_)->AddItem(_variant_t(5L), &item), kInstanceTestMissing);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test is not found.");
}

TEST_F(TestInstanceFactoryTest, ListRequestsNameTheTestSetOrTheFlatViewsFolderAndEndWithTheRelatedFlags) {
  CComPtr<CTSTestFactory> flat;
  // A flat view is bound to a folder path instead of a test set, so it needs a factory of its own.
  // As in the fixture, Init comes before the binding.
  ASSERT_EQ(KxCreate<CTSTestFactory>(&flat), S_OK);
  static_cast<void>(flat->Init(CKxBaseTSTest::kTypeCode, CKxBaseTSTest::kTable));
  ASSERT_EQ(flat->BindAsFlatView(_variant_t(4L), CBstr(u"AAAAAB"), ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  AnswerInstances({});
  // The expected pairs are a part of the request, not all of it. In the second filter the
  // bracketed word becomes an item with an empty value, and the 77 after it is sent as IDS.
  struct Case {
    const char* name;
    CTSTestFactory* factory;
    const char16_t* filter;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"flat view", flat, u"",
       {{"TESTFOLDER_PATH", "AAAAAB"}, {"IS_FLAT_VIEW", "1"}, {"TESTSET", "-1"}, {"INCLUDE_ALERTS_INFO", "1"},
        {"INCLUDE_RELATED_DATA", "1"}}},
      {"step parameters", instances_, u"[include_step_params]77",
       {{"include_step_params", ""}, {"IDS", "77"}, {"LIMIT", "-1"}, {"TESTSET", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the requests of the pass before, so that exactly one list request is left to examine.
    Server().ClearCalls();
    CComPtr<IList> list;
    ASSERT_EQ(Base(c.factory)->NewList(CComBSTR(c.filter), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = kxtest::RequestRecords(Server(), "GetTSTestValue");
    ASSERT_EQ(sent.size(), 1u);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(ValueOf(sent[0], name), value) << name;
    // The four related flags follow each other, after the request step's own items.
    const std::vector<std::string> names = Names(sent[0]);
    std::vector<std::string> flags;
    // Copies up to four names starting at HAS_LINKAGE. The minimum stops the copy at the end of
    // the list: with 10 names and the flag at index 8 only two are taken, and the comparison below
    // then fails without reading past the end.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == "HAS_LINKAGE") flags.assign(names.begin() + static_cast<long>(i), names.begin() + static_cast<long>(std::min(i + 4, names.size())));
    EXPECT_EQ(flags, (std::vector<std::string>{"HAS_LINKAGE", "INCLUDE_COVERAGE_INFO", "INCLUDE_ALERTS_INFO",
                                               "INCLUDE_OLD_TO_NEW_KEY_MAPPING"}));
  }
}

TEST_F(TestInstanceFactoryTest, ATestSetsFactoryListsTheInstancesOfThatTestSet) {
  // The test set is scripted as number 8, different from the fixture's 3, so the two factories
  // cannot be mistaken for each other.
  AnswerTestSets({{8, {{"CY_CYCLE", "Smoke"}}}});
  CComPtr<ITestSet3> testSet = TestSet(8);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> made;
  ASSERT_EQ(testSet->get_TSTestFactory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  // No instances are needed, since only the request that the list sends is examined.
  AnswerInstances({});
  CComPtr<IList> list;
  ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> sent = kxtest::RequestRecords(Server(), "GetTSTestValue");
  ASSERT_EQ(sent.size(), 1u);
  // The factory got its test set from the object that handed it out; the test never named it to
  // the factory.
  EXPECT_EQ(ValueOf(sent[0], "TESTSET"), "8");
}

}  // namespace
