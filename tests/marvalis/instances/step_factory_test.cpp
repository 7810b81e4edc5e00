// The step factories: the run binding and the run's new key, the list fetch ("GetStepValue") with
// its limit, AddItem ("PostStep") in its forms and refusals, the deletion ("DeleteStep"), and the
// related test records of a step reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/table_factory_creator.h"
#include "instances/ex_rows.h"
#include "kx/safearray.h"
#include "runtime/constants/module_values.h"
#include "step_coverage_fixture.h"
#include "support/link_answers.h"
#include "testplan/test_factory.h"

namespace kindtest {
namespace {

using kxtest::FieldItems;

// Drives the step factories through their COM interfaces and compares what reaches the server, the
// events and the caller with fixed expectations. A test makes a factory, binds it to a run, queues
// the server's reply and then calls it, so the reply has to be queued before the call that
// consumes it. The fixture's recorded requests and events pile up during a test, which is why
// checks read the last entry, count, or clear first. Item counter, test-factory double, lock probe
// and fetch ranges are globals, so a test that changes or reads them restores them or compares
// with an earlier value.
constexpr HRESULT kUnboundRun = static_cast<HRESULT>(0x80040057u);
// The decimal after each code is its low word: 0x0619 is 6 * 256 + 25 = 1561.
constexpr HRESULT kElementCount = static_cast<HRESULT>(0x80040619u);  // 1561
constexpr HRESULT kNotAdded = static_cast<HRESULT>(0x8004058Du);      // 1421
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040708u);       // 1800

// A VT_ARRAY | VT_VARIANT of texts (held by the returned variant).
_variant_t TextArray(const std::vector<const char16_t*>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    _variant_t element(texts[static_cast<size_t>(i)]);
    // SafeArrayPutElement stores a copy of the variant, so the local element may be destroyed at
    // the end of each pass.
    EXPECT_EQ(SafeArrayPutElement(array, &i, &element), S_OK);
  }
  _variant_t result;
  // Type and pointer are set directly, which hands the array over without copying it. Clearing the
  // variant then destroys the array and its elements, so nothing here may destroy it as well.
  result.vt = VT_ARRAY | VT_VARIANT;
  result.parray = array;
  return result;
}

// VT_NULL is not the VT_EMPTY of a default _variant_t, and AddItem tells them apart: null asks for
// a new unposted step, while empty is refused with E_INVALIDARG.
_variant_t Null() {
  _variant_t none;
  none.vt = VT_NULL;
  return none;
}

class StepFactoryTest : public StepCoverageTest {
 protected:
  // The step factory of the connection: bound to the project as a root factory, to no run.
  CStepFactory& Unbound() {
    // BindToLink supplies the link alone. Without InitializeForRun the factory has no run, and its
    // RunId stays -1.
    CStepFactory& factory = Make<CStepFactory>();
    EXPECT_EQ(factory.BindToLink(ServerLink()), S_OK);
    return factory;
  }
  // The default run 12 is the "12" expected as RUNKEY in the requests below.
  CComPtr<IBaseFactory> Steps(LONG run = 12) { return AsFactory(ForRun<CStepFactory>(_variant_t(run))); }
  size_t Posts() { return Server().CallCount("PostStep"); }
  // The shape of a PostStep reply: one record whose ID is the new step's id.
  static std::string Created(const char* id) { return kxtest::WriteFieldRecord({{"ID", id}}); }
};

TEST_F(StepFactoryTest, AFactoryBoundToNoRunRefusesEveryItemAndFetchesRunMinusOne) {
  CStepFactory& factory = Unbound();
  EXPECT_EQ(factory.RunId(), -1);
  CComPtr<IBaseFactory> steps = AsFactory(factory);
  // The null form is included because on a bound factory it succeeds without a post; here the
  // missing run stops it too.
  for (const _variant_t& data : {Null(), _variant_t(u"S"), TextArray({u"S"})}) {
    // The pointer starts as an invalid non-null value, so the nullptr check proves that AddItem
    // itself cleared it. It is a raw pointer because a smart pointer would try to release the
    // value 1.
    IDispatch* item = reinterpret_cast<IDispatch*>(1);
    // This is 0x80040057, which differs from E_INVALIDARG (0x80070057) only in the facility, so
    // the two refusals must not be interchanged.
    EXPECT_EQ(steps->AddItem(data, &item), kUnboundRun);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
    EXPECT_EQ(item, nullptr);
  }
  EXPECT_EQ(Posts(), 0u);
  EXPECT_TRUE(events_.events.empty()) << "refused before the announcement";
  const FieldItems request = FetchRequest(factory.GetUnknown(), "GetStepValue");
  // The fetch still goes out without a run and carries -1 as its run key. Only the last three
  // fields are compared, since the filter's fields precede them.
  EXPECT_EQ(Tail(request, 3), (FieldItems{{"RUNKEY", "-1"}, {"HAS_LINKAGE", ""}, {"INCLUDE_RELATED_DATA", ""}}));
  EXPECT_GT(request.size(), 3u) << "the filter request comes first";
}

TEST_F(StepFactoryTest, TheRunIdIsTheKeysNumberOnceBoundAndKeptWhenTheBindingFails) {
  // A number is taken as it is and a full key gives its ID part, 33. The bare text "12" gives -1
  // here, although a bare number text is accepted when a run announces its new key (see the "123"
  // row further down).
  const struct {
    const char* name;
    _variant_t key;
    LONG run;
  } cases[] = {
      {"a number", _variant_t(12), 12},
      {"a run's key", _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:RUN~ID:33"), 33},
      {"a text that is no key", _variant_t(u"12"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStepFactory& factory = Make<CStepFactory>();
    // The failing call comes first and offers run 7. RunId still being -1 afterwards shows that a
    // failed binding does not store the key.
    EXPECT_NE(factory.InitializeForRun(CRemApiLinkXPtr(), false, _variant_t(7)), S_OK) << "a link without project";
    EXPECT_EQ(factory.RunId(), -1) << "kept";
    ASSERT_EQ(factory.InitializeForRun(ServerLink(), false, c.key), S_OK);
    EXPECT_EQ(factory.RunId(), c.run);
    EXPECT_EQ(factory.OwnerKey().code, 8) << "bound to a run";
  }
}

TEST_F(StepFactoryTest, TheArrayFormFillsTheRowsByElementAndTheShorterArraysDefaults) {
  CComPtr<IBaseFactory> steps = Steps(12);
  // The seven-element row shows the element order: name, status, description, path, line number,
  // mode, order. Missing trailing elements take "No Run", "", "", 0, 0 and -4. The fields are sent
  // in another order than the elements, and a plain string sends no DESCRIPTION or PATH at all,
  // where a one-element array sends them empty.
  const struct {
    const char* name;
    _variant_t data;
    FieldItems sent;
  } cases[] = {
      {"one element",
       TextArray({u"S"}),
       {{"RUNKEY", "12"}, {"STEPNAME", "S"}, {"LINENUMBER", "0"}, {"MODE", "0"}, {"STATUS", "No Run"},
        {"DESCRIPTION", ""}, {"PATH", ""}, {"ORDER", "-4"}}},
      {"seven elements",
       TextArray({u"name", u"Passed", u"desc", u"C:\\p", u"4", u"1", u"9"}),
       {{"RUNKEY", "12"}, {"STEPNAME", "name"}, {"LINENUMBER", "4"}, {"MODE", "1"}, {"STATUS", "Passed"},
        {"DESCRIPTION", "desc"}, {"PATH", "C:\\p"}, {"ORDER", "9"}}},
      {"three elements",
       TextArray({u"n", u"Failed", u"d"}),
       {{"RUNKEY", "12"}, {"STEPNAME", "n"}, {"LINENUMBER", "0"}, {"MODE", "0"}, {"STATUS", "Failed"},
        {"DESCRIPTION", "d"}, {"PATH", ""}, {"ORDER", "-4"}}},
      {"a plain string",
       _variant_t(u"S"),
       {{"RUNKEY", "12"}, {"STEPNAME", "S"}, {"LINENUMBER", "0"}, {"MODE", "0"}, {"STATUS", "No Run"},
        {"ORDER", "-4"}}},
  };
  int next = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own id, 40 to 43, so an event or item left from an earlier row cannot
    // satisfy the checks.
    const std::string id = std::to_string(next++);
    Server().Enqueue("PostStep", kxtest::TextAnswer(Created(id.c_str())));
    CComPtr<IDispatch> item;
    ASSERT_EQ(steps->AddItem(c.data, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Requests("PostStep").back(), c.sent);
    ASSERT_FALSE(events_.added.empty());
    EXPECT_EQ(events_.added.back(), u"STEP " + KxFromUtf8(id)) << "OnAddItem with the new step";
    _variant_t given;
    // The id is read back from the returned item and compared as text, which ties the item to the
    // reply and not just to the event.
    ASSERT_EQ(CComPtr<IBaseField>(item.try_as<IBaseField>())->get_ID(given.GetAddress()), S_OK);
    EXPECT_EQ(std::u16string(CBstr(static_cast<const VARIANT&>(given)).GetString()), KxFromUtf8(id));
  }
}

TEST_F(StepFactoryTest, RefusedItemDataSendNothing) {
  CComPtr<IBaseFactory> steps = Steps(12);
  _variant_t empty;
  _variant_t refToEmpty;
  // Copying a VT_BYREF variant copies only the pointer, so the table's copy still refers to the
  // local "empty", which must outlive the loop.
  refToEmpty.vt = VT_BYREF | VT_VARIANT;
  refToEmpty.pvarVal = &empty;
  _variant_t noElements;
  noElements.vt = VT_ARRAY | VT_VARIANT;
  noElements.parray = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  const struct {
    const char* name;
    _variant_t data;
    HRESULT expected;
    const char16_t* description;  // null: none asked
    // Tells on which side of the OnAddingItem event the refusal falls. Emptiness, also behind a
    // reference, is found before the event; a wrong element count, a blank name and an unsupported
    // type are found after it.
    bool announced;
  } cases[] = {
      {"empty", _variant_t(), E_INVALIDARG, nullptr, false},
      {"a reference to an empty value", refToEmpty, E_INVALIDARG, nullptr, false},
      {"eight elements", TextArray({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}), kElementCount,
       u"Wrong number of array elements.", true},
      {"no element", noElements, kElementCount, u"Wrong number of array elements.", true},
      {"a blank name", _variant_t(u"   "), E_INVALIDARG, nullptr, true},
      {"a blank name in an array", TextArray({u" "}), E_INVALIDARG, nullptr, true},
      {"a number", _variant_t(5), E_INVALIDARG, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole event list is compared for each row, so the events of the previous row have to go
    // first.
    events_.events.clear();
    IDispatch* item = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(steps->AddItem(c.data, &item), c.expected);
    if (c.description) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    }
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(events_.events, c.announced ? std::vector<std::u16string>{u"OnAddingItem STEP"}
                                          : std::vector<std::u16string>{});
  }
  EXPECT_EQ(Posts(), 0u);
  EXPECT_TRUE(events_.added.empty());
}

TEST_F(StepFactoryTest, AReferenceToAValueIsTakenAsTheValueAfterTheEvent) {
  CComPtr<IBaseFactory> steps = Steps(12);
  _variant_t name(u"by reference");
  _variant_t reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &name;
  Server().Enqueue("PostStep", kxtest::TextAnswer(Created("8")));
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->AddItem(reference, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Requests("PostStep").size(), 1u);
  // Index 1 is STEPNAME because RUNKEY leads the request. The value is the text behind the
  // reference.
  EXPECT_EQ(Requests("PostStep")[0][1], (std::pair<std::string, std::string>{"STEPNAME", "by reference"}));
}

TEST_F(StepFactoryTest, AReplyWithoutACreatedIdFailsAfterThePost) {
  CComPtr<IBaseFactory> steps = Steps(12);
  // Three replies that name no created step: id 0, a negative id and a reply with no record at
  // all. Each is answered with the same error.
  for (const std::string& reply : {Created("0"), Created("-1"), std::string()}) {
    SCOPED_TRACE(reply);
    Server().Enqueue("PostStep", kxtest::TextAnswer(reply));
    IDispatch* item = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(steps->AddItem(_variant_t(u"S"), &item), kNotAdded);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
    EXPECT_EQ(item, nullptr);
  }
  // One post for each reply shows that the failure arises from reading the answer, not from a
  // check before sending.
  EXPECT_EQ(Posts(), 3u);
  EXPECT_TRUE(events_.added.empty());
}

TEST_F(StepFactoryTest, ANullItemIsANewStepThatKnowsItsRunAndIsNotPosted) {
  CComPtr<IBaseFactory> steps = Steps(12);
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->AddItem(Null(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ItemDataDouble* data = ItemData(item);
  ASSERT_NE(data, nullptr);
  // The new step's data object is given the run's number, 12 as VT_I4, and not an id of its own.
  EXPECT_EQ(data->givenType, VT_I4);
  EXPECT_EQ(data->given, u"12");
  EXPECT_EQ(events_.events, std::vector<std::u16string>{u"OnAddingItem STEP object"});
  EXPECT_EQ(Posts(), 0u);
  EXPECT_TRUE(events_.added.empty()) << "no OnAddItem for a step not on the server";

  // A handler that answers VARIANT_FALSE vetoes both forms, the null item and the named one, and
  // the named one is stopped before its post.
  events_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  IDispatch* refused = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(steps->AddItem(Null(), &refused), kRefused);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(steps->AddItem(_variant_t(u"S"), &refused), kRefused);
  EXPECT_EQ(Posts(), 0u);
}

TEST_F(StepFactoryTest, TheFetchLimitIsTheRegisteredStepRangeOrTheConfiguredFetchAllRange) {
  Global::ModuleValues& values = Global::GetModuleValues();
  // The ranges are process-wide values, so both are saved here and put back at the end. The loop's
  // own checks are EXPECTs, which do not return early past the restore.
  const LONG savedRange = values.fetchRange;
  const LONG savedAllRange = values.fetchAllRange;
  // The second row changes both ranges. The step factory's limit stays 30 although fetchRange
  // becomes 50, while CBPStepFactory follows fetchAllRange from 1000 to 250.
  const struct {
    const char* name;
    LONG fetchRange;
    LONG fetchAllRange;
    const char* stepLimit;
    const char* processLimit;
  } cases[] = {
      {"the defaults", 30, 1000, "30", "1000"},
      {"configured ranges", 50, 250, "30", "250"},
  };
  // Every factory in the loop is bound to a different run, 20 to 23.
  LONG run = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    values.fetchRange = c.fetchRange;
    values.fetchAllRange = c.fetchAllRange;
    FieldItems request = FetchRequest(ForRun<CStepFactory>(_variant_t(run++)).GetUnknown(), "GetStepValue");
    EXPECT_EQ(ValueOf(request, "LIMIT"), c.stepLimit);
    request = FetchRequest(ForRun<CBPStepFactory>(_variant_t(run++)).GetUnknown(), "GetStepValue");
    EXPECT_EQ(ValueOf(request, "LIMIT"), c.processLimit);
  }
  values.fetchRange = savedRange;
  values.fetchAllRange = savedAllRange;
}

TEST_F(StepFactoryTest, TheRunsNewKeyNamesTheRunOfLaterFetchesPostsAndDeletions) {
  // The new key may be a full key or a bare number text; a text that is neither turns the run into
  // -1.
  const struct {
    const char16_t* key;
    const char* run;
  } cases[] = {
      {u"DOMAIN:D~PROJECT:P~TYPE:RUN~ID:77", "77"},
      {u"123", "123"},
      {u"not a key", "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.key));
    // The factory starts on run 12, which no row expects, so the run key seen later can only come
    // from the notification.
    CStepFactory& factory = ForRun<CStepFactory>(_variant_t(12));
    // The run tells the factories that depend on its key.
    CBstr text(c.key);
    ASSERT_GE(project_->NotifyDependents(factory.OwnerKey(), 9, text, &ServerLink()), 0);
    // RUNKEY is the first of the request's last three fields, hence index 0 of the tail.
    EXPECT_EQ(Tail(FetchRequest(factory.GetUnknown(), "GetStepValue"), 3)[0],
              (std::pair<std::string, std::string>{"RUNKEY", c.run}));
    // Without a run number only the fetch is checked; the post and deletion below need a real run.
    if (std::string(c.run) == "-1") continue;
    Server().Enqueue("PostStep", kxtest::TextAnswer(Created("5")));
    CComPtr<IDispatch> item;
    ASSERT_EQ(AsFactory(factory)->AddItem(_variant_t(u"S"), &item), S_OK);
    EXPECT_EQ(Requests("PostStep").back()[0], (std::pair<std::string, std::string>{"RUNKEY", c.run}));
    // The reply to a deletion lists the removed ids in IDS.
    Server().Enqueue("DeleteStep", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5"}})));
    ASSERT_EQ(AsFactory(factory)->RemoveItem(_variant_t(5)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Requests("DeleteStep").back(), (FieldItems{{"RUNKEY", c.run}, {"IDS", "5"}}));
  }
}

TEST_F(StepFactoryTest, ARemovedStepLeavesTheCacheAsTheReplyNamesIt) {
  CComPtr<IBaseFactory> steps = Steps(12);
  CComPtr<IDispatch> first;
  ASSERT_EQ(steps->get_Item(_variant_t(5), &first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The counter is global, so the test compares with its value at this point and not with a fixed
  // number.
  const int made = g_itemsMade.load();
  CComPtr<IDispatch> again;
  ASSERT_EQ(steps->get_Item(_variant_t(5), &again), S_OK);
  EXPECT_EQ(g_itemsMade.load(), made) << "cached";
  Server().Enqueue("DeleteStep", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5"}})));
  ASSERT_EQ(steps->RemoveItem(_variant_t(5)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Requests("DeleteStep"), (std::vector<FieldItems>{{{"RUNKEY", "12"}, {"IDS", "5"}}}));
  // The test's own references are dropped, so it does not itself keep the old step alive when step
  // 5 is asked for again.
  first = nullptr;
  again = nullptr;
  ASSERT_EQ(steps->get_Item(_variant_t(5), &again), S_OK);
  EXPECT_EQ(g_itemsMade.load(), made + 1) << "made anew";
}

// A step reply: step 1, the run's test with an id, a test record without one, then step 2.
std::string StepReplyWithTests() {
  // One TEST field can hold several records in a row. Of the four top-level records the two with a
  // TEST field are not steps, even the one with ID 9, so a reader finds 2 steps (1 and 2) and 3
  // tests (44, 45 and 46).
  const std::string tests = kxtest::WriteFieldRecord({{"ID", "44"}, {"FIELDS", "x"}}) +
                            kxtest::WriteFieldRecord({{"ID", "45"}});
  return kxtest::WriteFieldRecord({{"ID", "1"}}) + kxtest::WriteFieldRecord({{"ID", "9"}, {"TEST", tests}}) +
         kxtest::WriteFieldRecord({{"TEST", kxtest::WriteFieldRecord({{"ID", "46"}})}}) +
         kxtest::WriteFieldRecord({{"ID", "2"}});
}

TEST_F(StepFactoryTest, TestRecordsOfAReplyGoToTheTestFactoryAfterTheLockAndAreNoSteps) {
  for (const bool designSteps : {false, true}) {
    SCOPED_TRACE(designSteps ? "design steps" : "steps");
    CBaseFactory* factory = nullptr;
    if (designSteps) {
      // The design-step factory's list is not built yet: its reply is read as the list reader does.
      CDesignStepFactory& design = Make<CDesignStepFactory>();
      ASSERT_EQ(design.Init(4, u"DESSTEPS"), S_OK);
      ASSERT_EQ(design.BindToLink(ServerLink()), S_OK);
      factory = &design;
      // The probe has to be in place before the reply is read, since it records whether the
      // factory's lock is free at the moment a test record arrives.
      ProbeLockOf(*factory);
      std::vector<_variant_t> ids;
      CFactoryFetchContext fetch;
      fetch.ids = &ids;
      {
        // The guard's scope ends before ForwardOtherTableRecords. Parsing only collects the test
        // records in the fetch context; forwarding them inside this block would fail the lockFree
        // check below.
        CBaseFactory::LockGuard lock(*factory);
        ASSERT_EQ(factory->ParseFetchReply(fetch, CBstr(KxFromUtf8(StepReplyWithTests()).c_str()), false, {}), S_OK);
      }
      ASSERT_EQ(factory->ForwardOtherTableRecords(fetch.otherTableRecords), S_OK);
      EXPECT_EQ(ids.size(), 2u);
    } else {
      CStepFactory& steps = ForRun<CStepFactory>(_variant_t(12));
      factory = &steps;
      ProbeLockOf(*factory);
      LONG count = 0;
      FetchRequest(steps.GetUnknown(), "GetStepValue", StepReplyWithTests(), &count);
      EXPECT_EQ(count, 2) << "the test records are no steps";
    }
    ASSERT_TRUE(g_tests);
    std::vector<FieldItems> records;
    for (const TestFactoryDouble::Read& read : g_tests->reads) {
      records.push_back(kxtest::ReadFieldRecord(KxToUtf8(read.record)));
      EXPECT_TRUE(read.lockFree) << "read while the step factory's lock was held";
    }
    EXPECT_EQ(records, (std::vector<FieldItems>{{{"ID", "44"}, {"FIELDS", "x"}}, {{"ID", "45"}}, {{"ID", "46"}}}));
    // The probe threads are joined before the vector is cleared, because destroying a joinable
    // std::thread ends the program.
    for (std::thread& probe : probes_) probe.join();
    probes_.clear();
    g_lockProbe = nullptr;
    // The link's cached factories and the double are let go, so the second pass starts with a new
    // test factory and an empty list of reads.
    ServerLink().ReleaseFactoryCache();
    g_tests = nullptr;
  }
}

TEST_F(StepFactoryTest, TheLinksTestFactoryCachesTheRelatedTestsFields) {
  // Installs the creator of the real CTestFactory in place of the double, so that the related
  // record really reaches the project's cache.
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTest, &KxTableFactoryCreator<CTestFactory>);
  // The fields are nested three deep: the step reply's TEST holds the test record, whose FIELDS
  // holds the record that is to be cached.
  const std::string test = kxtest::WriteFieldRecord({{"ID", "44"}, {"FIELDS", kxtest::WriteFieldRecord({{"TS_TEST_ID", "44"}})}});
  const std::string reply = kxtest::WriteFieldRecord({{"ID", "1"}}) + kxtest::WriteFieldRecord({{"TEST", test}});
  LONG count = 0;
  FetchRequest(ForRun<CStepFactory>(_variant_t(12)).GetUnknown(), "GetStepValue", reply, &count);
  EXPECT_EQ(count, 1);
  CComPtr<IDispatch> tests;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kTest, ServerLink(), &tests), S_OK);
  CBstr key;
  // The cache is addressed by key, so the id 44 is first turned into a key by the link's own test
  // factory.
  ASSERT_EQ(FactoryPart(tests)->IdToKey(_variant_t(44), key), S_OK);
  CBstr cached;
  EXPECT_EQ(project_->GetCachedData(CBstr(u"TEST"), key, cached), 0) << "the test's fields are cached";
  // Empties the project's TEST objects, if there are any, so that none stays cached past the test.
  if (CDispCache* objects = project_->FindObjectCache(u"TEST")) objects->Empty();
}

TEST_F(StepFactoryTest, WithoutATestFactoryTheListIsStillBuilt) {
  // A null creator leaves the link unable to make a test factory, so the reply's test records have
  // nowhere to go.
  Global::RegisterFactoryCreator(KxFactoryClass::kTest, nullptr);
  LONG count = 0;
  FetchRequest(ForRun<CStepFactory>(_variant_t(12)).GetUnknown(), "GetStepValue", StepReplyWithTests(), &count);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(g_tests);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo returns S_FALSE when no error object is set. A leftover one could be taken by a
  // later caller for the reason of an unrelated failure.
  EXPECT_NE(GetErrorInfo(0, &info), S_OK) << "no error information is left";
}

}  // namespace
}  // namespace kindtest
