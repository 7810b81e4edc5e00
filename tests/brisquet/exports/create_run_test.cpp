// A new run: the test set as named or the default one (the test added to it
// when absent), the run made with its name, tester and location, its status and
// key, and the created-runs entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports_fixture.h"
#include "kx/safearray.h"
#include "text/string_list.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateFailure;
using kxtest::LateObject;

// Gives the array's texts in order. Another type gives an empty list, and an item that is no
// string becomes "?", so the count and the positions still hold.
std::vector<std::u16string> ArrayTexts(const _variant_t& value) {
  std::vector<std::u16string> texts;
  if (value.vt != (VT_ARRAY | VT_VARIANT)) return texts;
  // These start values make the loop run zero times if the bounds cannot be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(value.parray, 1, &low);
  SafeArrayGetUBound(value.parray, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    _variant_t item;
    SafeArrayGetElement(value.parray, &i, &item);
    texts.push_back(item.vt == VT_BSTR ? std::u16string(reinterpret_cast<const char16_t*>(item.bstrVal)) : u"?");
  }
  return texts;
}

// The fakes form the chain a new run goes through: a set from sets, its TSTestFactory instances,
// the instance found there, that one's RunFactory runs, and made, the run with key 17. Both sets
// share instances, so the Sets.Item calls and the created-runs entry are what tells them apart.
class CreateRunTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    State().version = 1000;
    Serve(u"TestSetFactory", sets.object);
    connection.object->OnGet(u"UserName", [](LateCall&) { return _variant_t(u"ann"); });
    sets.items[0] = Dispatch(standard.object);
    sets.items[4] = Dispatch(smoke.object);
    for (FakeEntity* set : {&standard, &smoke}) set->object->Value(u"TSTestFactory", Dispatch(instances.object));
    // present is read anew at each call, so a test added through AddItem is in the next list.
    instances.newList = [this](const kxtest::Conditions&) { return present; };
    instances.object->OnMethod(u"AddItem", [this](LateCall&) {
      // Thrown before the push, so a failed add leaves present as it was.
      if (addFails) throw LateFailure{E_FAIL, u"cannot add"};
      present.push_back(Dispatch(added));
      return Dispatch(added);
    });
    instances.object->OnGet(u"Item", [this](LateCall&) { return Dispatch(instance); });
    added->OnPut(u"Field", [](LateCall&) {}).OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
    instance->Value(u"RunFactory", Dispatch(runs));
    runs->OnMethod(u"AddItem", [this](LateCall& call) {
      madeWith = ArrayTexts(call.Arg(0));
      return Dispatch(made);
    });
    made->OnPut(u"Status", [](LateCall&) {}).OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
    made->Value(u"ID", _variant_t(17L));
    // The one known name, Folder\Smoke, stands for set 4; "Nope" is not listed and falls back to
    // set 0.
    State().testSetIds = StringList{u"Folder\\Smoke=4"};
  }

  FakeFactory sets{journal, u"Sets"};
  FakeEntity standard{journal, u"Default", 0, u"default"};
  FakeEntity smoke{journal, u"Smoke", 4, u"Smoke"};
  FakeFactory instances{journal, u"Instances"};
  CComPtr<LateObject> added = LateObject::Make(u"Added", journal);
  CComPtr<LateObject> instance = LateObject::Make(u"Instance", journal);
  CComPtr<LateObject> runs = LateObject::Make(u"Runs", journal);
  CComPtr<LateObject> made = LateObject::Make(u"Made", journal);
  std::vector<_variant_t> present;
  std::vector<std::u16string> madeWith;
  bool addFails = false;
};

TEST_F(CreateRunTest, AnUnknownSetPutsTheTestAndTheRunIntoTheDefaultOne) {
  int32_t key = -1;
  // The empty tester is replaced by the connection's UserName, ann, and "<n/a>" leaves out the
  // location, so the run is made with two texts.
  ASSERT_EQ(KxAPI_CreateRun("Nope", 5, "Run_1", "", "<n/a>", &key), 0) << LastError();
  EXPECT_EQ(key, 17);
  EXPECT_EQ(journal->Matching("Sets.Item"), (std::vector<std::string>{"Sets.Item[0]", "Sets.Item[0]", "Sets.Item[0]"}));
  EXPECT_EQ(journal->Matching("Instances.AddItem"), std::vector<std::string>{"Instances.AddItem(5)"});
  EXPECT_EQ(journal->Matching("Instances.Item"), std::vector<std::string>{"Instances.Item[5]"});
  EXPECT_EQ(madeWith, (std::vector<std::u16string>{u"Run_1", u"ann"}));
  EXPECT_EQ(journal->Matching("Made."), (std::vector<std::string>{"Made.Status=No Run", "Made.Post()", "Made.ID"}));
  // The entry reads set 0, test 5, then -1 because no designator gives a third part, and the run
  // key 17.
  EXPECT_EQ(State().createdRuns, StringList{u"0~5~-1=17"});

  // Present now: not added again; a location given goes as the third text, an
  // empty one too.
  journal->Clear();
  for (const char* location : {"", "C:\\results"}) {
    ASSERT_EQ(KxAPI_CreateRun("Nope", 5, "Run_2", "bob", location, &key), 0) << LastError();
    EXPECT_EQ(madeWith, (std::vector<std::u16string>{u"Run_2", u"bob", PCharToStr(location)}));
  }
  EXPECT_TRUE(journal->Matching("Instances.AddItem").empty());
  // Three runs were made by now, but they share the text 0~5~-1 and the key 17, so one entry
  // stands for them.
  EXPECT_EQ(State().createdRuns, StringList{u"0~5~-1=17"});
}

TEST_F(CreateRunTest, ANamedSetAndADesignatorMakeTheRunKeyText) {
  int32_t key = -1;
  ASSERT_EQ(KxAPI_CreateRun("{test_set: \"Folder\\\\Smoke\", testcycle_id: \"5~3\"}", 5, "Run_1", "", "", &key), 0)
      << LastError();
  // The designator 5~3 is used as the key as it stands, and nothing is added although present is
  // empty.
  EXPECT_EQ(journal->Matching("Instances.Item"), std::vector<std::string>{"Instances.Item[5~3]"});
  EXPECT_TRUE(journal->Matching("Instances.AddItem").empty());
  EXPECT_EQ(State().createdRuns, StringList{u"4~5~3=17"});
}

TEST_F(CreateRunTest, AFailedAddToTheDefaultSetAnswers2) {
  addFails = true;
  int32_t key = -1;
  EXPECT_EQ(KxAPI_CreateRun("Nope", 5, "Run_1", "", "<N/A>", &key), 2);
  EXPECT_EQ(LastError(), "Cannot add test to 'default' TestSet");
  // The failure ends the call before a run is asked for, so the output keeps the caller's -1.
  EXPECT_EQ(key, -1);
  EXPECT_TRUE(journal->Matching("Runs.").empty());
}

TEST_F(CreateRunTest, TheBufferedStepsArePostedBeforeTheRunIsMade) {
  // These runs are the connection's own, where run 12 is looked up for the added steps; the new
  // run is made in the instance's runs instead.
  FakeFactory allRuns{journal, u"AllRuns"};
  kxtest::FakeRun buffered{journal, 12};
  Serve(u"RunFactory", allRuns.object);
  allRuns.items[12] = Dispatch(buffered.run.object);
  for (int i = 0; i < 10; ++i) {
    int32_t number = 0;
    ASSERT_EQ(KxAPI_AddStepToRunExEx(5, 12, "S", "Passed", "", "", 0, 1, 46000.5, &number), 0) << LastError();
  }
  // Cleared so that the first entry left comes from KxAPI_CreateRun. It has to be the post of the
  // ten held steps, ahead of the look-up of the test set.
  journal->Clear();
  int32_t key = -1;
  ASSERT_EQ(KxAPI_CreateRun("Nope", 5, "Run_1", "", "<n/a>", &key), 0) << LastError();
  EXPECT_EQ(*buffered.lists->front().posted, std::vector<size_t>{10});
  const std::vector<std::string> calls = journal->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "StepList1.Post()");
}

}  // namespace
