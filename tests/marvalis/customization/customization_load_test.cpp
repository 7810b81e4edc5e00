// Loading the customization root on the caller's thread: the first use through the project data,
// the request and its digests, the load mode of the link, the background mode without a loader,
// the fixed order in which a record is read, the version, an empty answer, and a failing
// permissions parse.
#include <future>

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "customization/load_mode.h"
#include "kx/clock.h"
#include "load_fixture.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "section_doubles.h"
#include "support/seam_guard.h"
#include "support/thread_waiting.h"

namespace custtest {
namespace {

// Runs the customization root's load against a scripted server and checks both ends: the items of
// the request that went out, and the sections, version, workflow flags and log that the answer
// leaves behind. A test queues its answer before it loads, because the load takes the answer
// during the call. Section and permission doubles, and a client type other than the fixture's, are
// put in place before the root is made. Requests are counted over the whole test, so a second load
// is looked up by its index.
typedef CustomizationSectionId Id;

class LoadTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base set-up still comes
    // back here. Without this return the next line would use a link that may not have been opened.
    if (HasFatalFailure()) return;
    // With this client type the mode decision gives a synchronous load, as the first row of the
    // mode table below shows. Tests of the background mode overwrite it before they call MakeRoot.
    SetClientType(u"Marvalis");
  }
  void TearDown() override {
    // The queue is a local of the test body and is already gone here. If an assertion ended the
    // test early, the global would still point at it while the base tears the link down.
    g_pLogMQ = nullptr;
    CustomizationTest::TearDown();
  }
  // The item's text of the request's record; "<none>" when it has none.
  static std::string ItemOf(const kxtest::FieldItems& items, const std::string& name) {
    for (const auto& item : items) {
      if (item.first == name) return item.second;
    }
    return "<none>";
  }
  // Load on another thread, with the test clock installed: a load that waits for the semaphore is
  // let go after the time-out, and the test fails.
  HRESULT LoadPromptly(CCustomization& root) {
    // The clock goes in before the thread starts, so that a semaphore wait inside the load is
    // measured on it and can be ended from here.
    KxInstallTestClock();
    // The lambda holds the root by reference. That is sound because load.get() below waits for the
    // thread before this method returns.
    std::future<HRESULT> load = std::async(std::launch::async, [&] { return root.Load(); });
    // These are real seconds, independent of the test clock. They only bound how long a blocked
    // load may hold up the run.
    const bool prompt = load.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Needed before load.get(): a load still waiting on the test clock would otherwise never
    // return, and the test would hang instead of failing.
    if (!prompt) KxAdvanceTestClock(600000);
    const HRESULT hr = load.get();
    // Only after load.get(), when the loading thread no longer needs the clock.
    KxUninstallTestClock();
    EXPECT_TRUE(prompt) << "the load waited for the load semaphore";
    return hr;
  }
};

TEST_F(LoadTest, TheFirstUseOfAProjectMakesOneRootThatAsksForEverySectionWithoutData) {
  // The real maker must be in place before GetCustomization, which makes the root on first use.
  kxtest::SeamGuard root(&Global::SetCustomizationMaker, &Global::MakeCustomization);
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  const size_t threadsBefore = kx::test::ThreadCount();
  // Four sections get a digest and the rest get nothing, so the second load below can show both
  // kinds of item in one request.
  Server().Enqueue("GetProjectCustomizationData",
                   RecordAnswer({{"Actions", SectionText(u"a-1")},
                                 {"Modules", SectionText(u"m-2")},
                                 {"Tables", SectionText(u"t-3")},
                                 {"TransitionsRules", SectionText(u"r-4")},
                                 {"VERSION", "7"}}));
  CComPtr<IProjectCustomization> first;
  ASSERT_EQ(data->GetCustomization(ServerLink(), &first), S_OK);

  const kxtest::FieldItems request = RecordSent(Server(), "GetProjectCustomizationData");
  EXPECT_EQ(Names(request), RequestSections());
  // "@$@" is what the request carries for a section that has no digest yet. The comparison of
  // names above also keeps this loop from passing on an empty request.
  for (const auto& [name, digest] : request) EXPECT_EQ(digest, "@$@") << name;
  // No loader: nothing left running, no loader handle in the session.
  EXPECT_FALSE(ServerLink().UserSession()->HasLoaderThread());
  // Polled, because a thread that is ending may still be counted for a moment. Fewer threads than
  // before is also fine, so the test is not for equality.
  EXPECT_TRUE(kx::test::WaitUntil([&] { return kx::test::ThreadCount() <= threadsBefore; }));

  // A second caller's link reaches the same root without a second request.
  CRemApiLinkXPtr second(ServerLink());
  CComPtr<IProjectCustomization> again;
  ASSERT_EQ(data->GetCustomization(second, &again), S_OK);
  EXPECT_EQ(again.p, first.p);
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 1u);

  // The next load sends the digests the answer gave (the permissions' two from the whole record).
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(first->GetDispatch(&dispatch), S_OK);
  CComPtr<ICustomization5> customization;
  ASSERT_EQ(dispatch.QueryInterface(&customization), S_OK);
  kxtest::OutBstr version;
  ASSERT_EQ(customization->get_Version(&version), S_OK);
  EXPECT_EQ(version.Text(), u"7");
  // The answer can be empty because only the request matters here. It has to be queued all the
  // same, or the load would have nothing to read.
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({}));
  ASSERT_EQ(customization->Load(), S_OK);
  // Index 1 is the second request; index 0 is the one checked above.
  const kxtest::FieldItems next = RecordSent(Server(), "GetProjectCustomizationData", 1);
  EXPECT_EQ(Names(next), RequestSections());
  for (const auto& [name, digest] : next) {
    // The digests come back exactly as the first answer gave them, for example "m-2" for Modules.
    // Sections that were missing from that answer are still asked for with "@$@".
    const std::string expected = name == "Actions"            ? "a-1"
                                 : name == "Modules"          ? "m-2"
                                 : name == "Tables"           ? "t-3"
                                 : name == "TransitionsRules" ? "r-4"
                                                              : "@$@";
    EXPECT_EQ(digest, expected) << name;
  }
}

TEST_F(LoadTest, TheLinksClientTypeAndParametersChooseTheLoadMode) {
  constexpr CustomizationLoadMode kSync = CustomizationLoadMode::kSynchronous;
  constexpr CustomizationLoadMode kBackground = CustomizationLoadMode::kBackground;
  // The rows fix the precedence. The Marvalis client loads synchronously even with a project value
  // of N. For the other client the background is the default, a site value of Y turns it off, and
  // a project value overrides the site in both directions: Y then N gives background, N then y
  // gives synchronous. The last row also shows that a lower-case y counts.
  const struct {
    const char16_t* clientType;
    const char16_t* site;     // null: no such site parameter
    const char16_t* project;  // null: no such project parameter
    CustomizationLoadMode expected;
  } cases[] = {
      {u"Marvalis", nullptr, u"N", kSync},
      {u"Zenthra Client UI", nullptr, nullptr, kBackground},
      {u"Zenthra Client UI", u"Y", nullptr, kSync},
      {u"Zenthra Client UI", u"Y", u"N", kBackground},
      {u"Zenthra Client UI", u"N", u"y", kSync},
  };
  int project = 0;
  for (const auto& c : cases) {
    kxtest::ServerLinkOptions options;
    // Gives the rows the project names ModeA to ModeE, so that no row meets the parameters of an
    // earlier one.
    options.project = u"Mode" + std::u16string(1, static_cast<char16_t>(u'A' + project++));
    if (c.site) options.siteParameters[u"DISABLE_ASYNC_CUSTOMIZATION_LOAD"] = c.site;
    if (c.project) options.projectProperties[u"DISABLE_ASYNC_CUSTOMIZATION_LOAD"] = c.project;
    kxtest::LoggedInServerLink link(link_);
    link.Open(options);
    // Open reports its failures through fatal assertions, which do not leave this loop by
    // themselves.
    ASSERT_FALSE(HasFatalFailure());
    link.Link().LoginInfo()->ClientType() = CBstr(c.clientType);
    EXPECT_EQ(Global::DecideLoadMode(link.Link()), c.expected) << KxToUtf8(c.clientType) << " site "
                                                               << (c.site ? KxToUtf8(c.site) : "-") << " project "
                                                               << (c.project ? KxToUtf8(c.project) : "-");
    link.Close();
  }
}

TEST_F(LoadTest, InBackgroundModeTheCallersLoadAsksForEverySectionAndFreesTheSemaphore) {
  SetClientType(u"Zenthra Client UI");
  CComPtr<CCustomization> root = MakeRoot();
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"VERSION", "3"}}));
  ASSERT_EQ(root->Load(), S_OK);
  const kxtest::FieldItems request = RecordSent(Server(), "GetProjectCustomizationData");
  // Load of ICustomization: the same items as in synchronous mode, no loader, no request for the
  // logged-in user alone.
  EXPECT_EQ(Names(request), RequestSections());
  EXPECT_EQ(ItemOf(request, "Users"), "@$@");
  EXPECT_FALSE(ServerLink().UserSession()->HasLoaderThread());

  // A following load does not wait for the first one's semaphore; nor does one after a failure.
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"VERSION", "4"}}));
  // Run through LoadPromptly, so that a semaphore left held by the load before shows as a failed
  // expectation and not as a hang.
  EXPECT_EQ(LoadPromptly(*root), S_OK);
  Server().Enqueue("GetProjectCustomizationData", {.packets = {kxtest::ErrorAnswer(-5, "The server is busy.")}});
  // The failing load is itself timed, and the load after it proves that the error path also gave
  // the semaphore back.
  EXPECT_TRUE(FAILED(LoadPromptly(*root)));
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"VERSION", "5"}}));
  EXPECT_EQ(LoadPromptly(*root), S_OK);
  // One plain load and three prompt ones, the failed one included: each reached the server.
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 4u);
  kxtest::OutBstr version;
  ASSERT_EQ(root->get_Version(&version), S_OK);
  EXPECT_EQ(version.Text(), u"5");
}

TEST_F(LoadTest, TheGroupsAreReadBeforeTheListsWhateverTheRecordsOrder) {
  // The doubles are installed before MakeRoot so that the new root gets them as its sections.
  SectionDoubles doubles({Id::kLists, Id::kGroups});
  CComPtr<CCustomization> root = MakeRoot();
  // Lists stands first in the record on purpose. Reading in record order would put it at loads[0]
  // and fail the test.
  Server().Enqueue("GetProjectCustomizationData",
                   RecordAnswer({{"Lists", "lists-text"}, {"Groups", "groups-text"}, {"Users", ""}}));
  ASSERT_EQ(root->Load(), S_OK);
  const std::vector<SectionLoad> loads = doubles.Loads();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].section, u"Groups");
  EXPECT_EQ(loads[0].text, u"groups-text");
  EXPECT_EQ(loads[1].section, u"Lists");
  EXPECT_EQ(loads[1].text, u"lists-text");
}

TEST_F(LoadTest, TheVersionIsTheLastRecordsAndAnEmptyAnswerChangesNoSection) {
  SectionDoubles doubles({Id::kLists, Id::kGroups});
  CComPtr<CCustomization> root = MakeRoot();
  // Uses EXPECT, since an ASSERT returns without a value and cannot stand in a lambda that returns
  // the text.
  auto versionOf = [&] {
    kxtest::OutBstr version;
    EXPECT_EQ(root->get_Version(&version), S_OK);
    return version.Text();
  };
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"VERSION", "7"}, {"Groups", "g"}}));
  ASSERT_EQ(root->Load(), S_OK);
  EXPECT_EQ(versionOf(), u"7");

  // Both workflow flags go back to FALSE on an empty answer, and nothing else happens.
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
  // Both flags are raised first, so that the reset by the empty answer can be seen.
  ASSERT_EQ(workflow->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(workflow->put_TemplateScriptsUpdated(VARIANT_TRUE), S_OK);
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({}));
  ASSERT_EQ(root->Load(), S_OK);
  // Both start as TRUE, so a getter that left its argument untouched would fail the checks for
  // FALSE.
  VARIANT_BOOL project = VARIANT_TRUE, templates = VARIANT_TRUE;
  ASSERT_EQ(workflow->get_ProjectScriptsUpdated(&project), S_OK);
  ASSERT_EQ(workflow->get_TemplateScriptsUpdated(&templates), S_OK);
  EXPECT_EQ(project, VARIANT_FALSE);
  EXPECT_EQ(templates, VARIANT_FALSE);
  // Still the single Groups load of the first answer: the empty answer reached no section.
  EXPECT_EQ(doubles.Loads().size(), 1u);
  EXPECT_EQ(versionOf(), u"7");

  // A record without VERSION empties it.
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"Lists", "l"}}));
  ASSERT_EQ(root->Load(), S_OK);
  EXPECT_EQ(versionOf(), u"");
  EXPECT_EQ(doubles.Loads().size(), 2u);
}

TEST_F(LoadTest, AFailingSectionEndsTheReadAndKeepsTheVersion) {
  SectionDoubles doubles({Id::kLists, Id::kGroups});
  // Groups is the section to fail because it is read before Lists, which leaves a section behind
  // it that must not be reached.
  doubles.Script(Id::kGroups).loadResult = E_ACCESSDENIED;
  CComPtr<CCustomization> root = MakeRoot();
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"VERSION", "9"}, {"Groups", "g"}, {"Lists", "l"}}));
  EXPECT_EQ(root->Load(), E_ACCESSDENIED);
  // Only Groups was asked, although the record also holds Lists.
  ASSERT_EQ(doubles.Loads().size(), 1u);
  EXPECT_EQ(doubles.Loads()[0].section, u"Groups");
  kxtest::OutBstr version;
  ASSERT_EQ(root->get_Version(&version), S_OK);
  // The root is new, so its version was empty before the load. The 9 of the failed record must not
  // show, which means a version counts only once the sections have been read without error.
  EXPECT_EQ(version.Text(), u"");
}

TEST_F(LoadTest, APermissionsParseThatFailsIsLoggedAndTheReadSucceeds) {
  InstalledPermissions permissions;
  // Set before MakeRoot, so that the permissions double made for this root already carries the
  // failing parse result.
  InstalledPermissions::setup = [](PermissionsDouble& d) { d.script.parseResult = E_INVALIDARG; };
  CComPtr<CCustomization> root = MakeRoot();
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ = &queue;

  // Without any of the permissions' items the permissions are not asked.
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"Actions", SectionText(u"a")}}));
  ASSERT_EQ(root->Load(), S_OK);
  EXPECT_TRUE(permissions.Last()->parsed.empty());

  // An item "Fields", even an empty one, hands them the whole record.
  const kxtest::FieldItems record = {{"Fields", ""}, {"VERSION", "2"}};
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer(record));
  EXPECT_EQ(root->Load(), S_OK);
  // Taken out before the batch is read, so that nothing more is logged into the queue while the
  // test goes through it.
  g_pLogMQ = nullptr;
  ASSERT_EQ(permissions.Last()->parsed.size(), 1u);
  // Comparing the whole record shows that the permissions also get items that are not theirs, here
  // VERSION, and that the empty Fields item survives.
  EXPECT_EQ(kxtest::ReadFieldRecord(Utf8(permissions.Last()->parsed[0])), record);
  kxtest::OutBstr version;
  ASSERT_EQ(root->get_Version(&version), S_OK);
  EXPECT_EQ(version.Text(), u"2");

  CBstr texts;
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  bool logged = false;
  while (reader.ReadRecord() == 1) {
    // The queue takes everything, so records of other methods may stand in the batch and are
    // passed over.
    if (lstrcmpW(reader.GetValue(u"METHOD"), u"CCustomization::ParseCustomizationRecord") != 0) continue;
    logged = true;
    EXPECT_EQ(std::u16string(reader.GetValue(u"TYPE")), u"ERR");
    EXPECT_EQ(std::u16string(reader.GetValue(u"Text0")), u"The permissions section could not read the customization record.");
  }
  EXPECT_TRUE(logged) << "no log record of the failed permissions parse";
}

TEST_F(LoadTest, AReleasedRootNeitherLoadsNorReads) {
  SetClientType(u"Zenthra Client UI");
  CComPtr<CCustomization> root = MakeRoot();
  root->ReleaseSections();
  EXPECT_EQ(root->Load(), kNotInitialized);
  // The description belongs to the calling thread, so Load is called directly here and not through
  // LoadPromptly, which would leave it on another thread.
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected Error : error code has no string attached");
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 0u);
  // Calls the parse without Load. The context names Groups and the record holds it, so the refusal
  // cannot come from having nothing to read.
  CCustomization::SectionReadContext context;
  context.names.insert(CBstr(u"Groups"));
  EXPECT_EQ(root->ParseCustomizationRecord(CBstr(u"{\r\nGroups:x\r\n}\r\n"), context), kNotInitialized);
}

TEST_F(LoadTest, AnUnreadableAnswerIsAClearError) {
  CComPtr<CCustomization> root = MakeRoot();
  // The record breaks off after a field name, with no value and no closing brace.
  Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer("{\r\nGroups:"));
  // The literal does not fit a signed 32-bit integer and is therefore unsigned; the cast makes it
  // comparable with the HRESULT. Its low word 0x13EC is the error number.
  EXPECT_EQ(root->Load(), static_cast<HRESULT>(0x800413EC));  // 5100
  EXPECT_EQ(TakeErrorDescription(), u"The customization record is not readable.");
}

}  // namespace
}  // namespace custtest
