// The project's alert manager and the Alert objects against the loopback server: the user's list
// by entity type, the connection-wide deletion, the default filter, the deletion by filter with
// its right, the project's shutdown, and an alert marked read telling its entity.
#include <utility>

#include "alerts_fixture.h"
#include "connection/project_subscriptions.h"
#include "runtime/containers/lockable.h"

namespace alerttest {
namespace {


// An entity's subscription: records the notices it is given.
class Subscriber : public CBase {
 public:
  // Copies event and text out of the payload, so the checks can run after the call has returned.
  // Both vectors grow together: the same index in each is the same notice.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    events.push_back(payload.event);
    texts.emplace_back(payload.text.GetString(), static_cast<size_t>(payload.text.GetLength()));
    return 0;
  }
  std::vector<LONG> events;
  std::vector<std::u16string> texts;
};

// The helpers look the project up again on each use and ask it for its manager. Two results of
// Manager() are therefore the same object as long as the project keeps its manager, and differ
// once it has dropped it; many tests rest on that comparison.
class AlertManagerTest : public AlertsTest {
 protected:
  ProjectDataRef Project() {
    ProjectDataRef project;
    EXPECT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    return project;
  }
  CComPtr<IAlertManager2> Manager() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(Project()->GetAlertManager(ServerLink(), &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IAlertManager2> manager;
    // Without an object the result stays null, which is why the tests check it with ASSERT_TRUE
    // before using it.
    if (made) {
      EXPECT_EQ(made.QueryInterface(&manager), S_OK);
    }
    return manager;
  }
  std::vector<LONG> UserList(IAlertManager2* manager, const char16_t* type, const VARIANT& refresh) {
    CComPtr<IList> list;
    EXPECT_EQ(manager->get_AlertList(CComBSTR(type), refresh, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return list ? IdsOf(list) : std::vector<LONG>{};
  }
  // An error variant with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that
  // the caller left out, as opposed to an explicit false.
  static _variant_t Missing() {
    _variant_t missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
  // The user's alerts across entities, each with its entity's type and keys.
  static std::string UserAlerts() {
    // Four alerts with ids 1 to 4, each on an entity of another type. Keys an entity does not need
    // hold -1; only the TESTCYCL alert uses all three, 7, 3 and 2.
    FieldItems bug = ItemsOf(Alert{1, 0});
    bug.insert(bug.end(), {{"AT_ENTITY_TYPE", "BUG"}, {"AT_KEY1", "7"}, {"AT_KEY2", "-1"}, {"AT_KEY3", "-1"}});
    FieldItems req = ItemsOf(Alert{2, 0});
    req.insert(req.end(), {{"AT_ENTITY_TYPE", "REQ"}, {"AT_KEY1", "9"}, {"AT_KEY2", "-1"}, {"AT_KEY3", "-1"}});
    FieldItems run = ItemsOf(Alert{3, 2});
    run.insert(run.end(), {{"AT_ENTITY_TYPE", "RUN"}, {"AT_KEY1", "4"}, {"AT_KEY2", "-1"}, {"AT_KEY3", "-1"}});
    FieldItems instance = ItemsOf(Alert{4, 0});
    instance.insert(instance.end(),
                    {{"AT_ENTITY_TYPE", "TESTCYCL"}, {"AT_KEY1", "7"}, {"AT_KEY2", "3"}, {"AT_KEY3", "2"}});
    return Records(std::vector<FieldItems>{bug, req, run, instance});
  }

};

// Both "ALL" and an empty type leave AT_ENTITY_TYPE out of the request. The refresh argument
// decides about reading: true always asks the server, while false or a missing one asks only if
// nothing is loaded yet. The ids are listed in the reverse of the answer's order.
TEST_F(AlertManagerTest, TheUserSListAsksForTheEntityTypeUnlessAllAreWanted) {
  Answer("GetAlertValueByUser", UserAlerts());
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(UserList(manager, u"ALL", Missing()), (std::vector<LONG>{4, 3, 2, 1}));
  EXPECT_EQ(Request("GetAlertValueByUser"), (FieldItems{{"AT_USER", "alice"}}));
  EXPECT_EQ(UserList(manager, u"", _variant_t(true)), (std::vector<LONG>{4, 3, 2, 1}));
  EXPECT_EQ(Request("GetAlertValueByUser", 1), (FieldItems{{"AT_USER", "alice"}}));
  // The type is sent as the caller wrote it, in lower case. The test server answers with the same
  // four alerts whatever the type, so the lists after this one would show if the client filtered
  // its cache.
  UserList(manager, u"bug", _variant_t(true));
  EXPECT_EQ(Request("GetAlertValueByUser", 2), (FieldItems{{"AT_ENTITY_TYPE", "bug"}, {"AT_USER", "alice"}}));
  // A loaded cache is listed as it is, whatever the type.
  EXPECT_EQ(UserList(manager, u"BUG", _variant_t(false)), (std::vector<LONG>{4, 3, 2, 1}));
  EXPECT_EQ(UserList(manager, u"BUG", Missing()), (std::vector<LONG>{4, 3, 2, 1}));
  // Five lists, three requests: the first load and the two forced refreshes.
  EXPECT_EQ(Server().CallCount("GetAlertValueByUser"), 3u);
}

// The tag picks alerts by entity type without regard to case: "[req]" finds the REQ alert and
// sends its id 2. Nothing is loaded yet, so the deletion reads the user's alerts first.
TEST_F(AlertManagerTest, ItsDeletionReadsTheUserSAlertsAndSelectsByTag) {
  Answer("GetAlertValueByUser", UserAlerts());
  Answer("DeleteAlert", "");
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->DeleteAlert(_variant_t(u"[req]")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Request("GetAlertValueByUser"), (FieldItems{{"AT_USER", "alice"}}));
  EXPECT_EQ(Request("DeleteAlert"), (FieldItems{{"IDS", "2"}}));
  // The server would still answer with all four alerts, so a list without 2 comes from the held
  // manager's cache, from which the deletion took the alert.
  EXPECT_EQ(UserList(manager, u"", Missing()), (std::vector<LONG>{4, 3, 1}));
  // Dropped by the project: the next request makes a fresh one.
  CComPtr<IAlertManager2> next = Manager();
  // The old manager is still held here, so a new one cannot happen to get the same address.
  // Comparing by IUnknown is COM's rule for object identity.
  EXPECT_FALSE(CComPtr<IUnknown>(next).IsEqualObject(manager));
  // Taking nothing, the connection-wide manager is dropped all the same.
  EXPECT_EQ(next->DeleteAlert(_variant_t(u"[TEST]")), S_OK);
  EXPECT_EQ(Server().CallCount("DeleteAlert"), 1u);
  EXPECT_FALSE(CComPtr<IUnknown>(Manager()).IsEqualObject(next));
}

// No filter has been set on this manager, yet it has one, which holds the alert type to 2. The
// whole text is compared, so the order of the items and the line ends count too.
TEST_F(AlertManagerTest, TheDefaultFilterSelectsCommonAlerts) {
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  CComBSTR text;
  ASSERT_EQ(manager->GetFilterText(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text),
            u"[Filter]{\r\nTableName:ALERT,\r\nColumnName:AT_ALERT_TYPE,\r\nLogicalFilter:2,\r\nVisualFilter:2,\r\n"
            u"NO_CASE:\r\n}\r\n");
}

TEST_F(AlertManagerTest, DeletionByFilterTakesOnlyAlertableEntityTypes) {
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  // The type is checked before anything is sent, as the call count below shows.
  EXPECT_EQ(manager->DeleteAlertsByFilter(CComBSTR(u"X"), CComBSTR(u"f")), kBadEntityType);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
  EXPECT_EQ(Server().CallCount("DeleteAlertsByFilter"), 0u);
}

TEST_F(AlertManagerTest, DeletionByFilterNeedsTheDeleteGrantOfAlerts) {
  GrantOn(u"ALERT", u"", u"00000002");
  // A fatal failure inside a helper ends only the helper, so the test has to look for it and stop
  // by itself.
  if (HasFatalFailure()) return;
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->DeleteAlertsByFilter(CComBSTR(u"BUG"), CComBSTR(u"f")), kNoRemove);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(Server().CallCount("DeleteAlertsByFilter"), 0u);
}

TEST_F(AlertManagerTest, DeletionByFilterGoesOnWithoutADeleteGrantOfAlerts) {
  // With an empty grant text the deletion goes through, unlike with the "00000002" of the test
  // before: an empty text is not a refusal.
  GrantOn(u"ALERT", u"", u"");
  if (HasFatalFailure()) return;
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  Answer("DeleteAlertsByFilter", kxtest::WriteFieldRecord({{"IDS", "4"}}));
  EXPECT_EQ(manager->DeleteAlertsByFilter(CComBSTR(u"TEST"), CComBSTR(u"f")), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Server().CallCount("DeleteAlertsByFilter"), 1u);
}

// The ids in the server's answer decide the outcome. An empty list gives the error kNoneCleared
// although the request itself succeeded, and the project keeps its manager; "1,2" gives S_OK and
// the manager is dropped.
TEST_F(AlertManagerTest, DeletionByFilterSendsTheFilterAndCountsWhatWasCleared) {
  GrantOn(u"ALERT", u"", u"00000001");
  if (HasFatalFailure()) return;
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  Answer("DeleteAlertsByFilter", kxtest::WriteFieldRecord({{"IDS", ""}}));
  EXPECT_EQ(manager->DeleteAlertsByFilter(CComBSTR(u"BUG"), CComBSTR(u"")), kNoneCleared);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"None of the Alerts could be cleared.");
  // The filter text travels in the item IDS, and is sent even when it is empty.
  EXPECT_EQ(Request("DeleteAlertsByFilter"), (FieldItems{{"IDS", ""}, {"AT_ENTITY_TYPE", "BUG"}, {"AT_USER", "alice"}}));
  EXPECT_TRUE(CComPtr<IUnknown>(Manager()).IsEqualObject(manager)) << "nothing cleared, the manager stays";

  Answer("DeleteAlertsByFilter", kxtest::WriteFieldRecord({{"IDS", "1,2"}}));
  EXPECT_EQ(manager->DeleteAlertsByFilter(CComBSTR(u"REQ"), CComBSTR(u"[Filter]x")), S_OK);
  EXPECT_EQ(ItemOf(Request("DeleteAlertsByFilter", 1), "IDS"), "[Filter]x");
  EXPECT_FALSE(CComPtr<IUnknown>(Manager()).IsEqualObject(manager));
}

TEST_F(AlertManagerTest, TheProjectSShutdownEmptiesAHeldManager) {
  Answer("GetAlertValueByUser", UserAlerts());
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(UserList(manager, u"", Missing()).size(), 4u);
  Project()->Shutdown();
  // Alert 8 is not among the four loaded before, so the list can only come from a new request. A
  // missing refresh argument would not have caused one had the cache still been loaded.
  Answer("GetAlertValueByUser", Records({Alert{8, 0}}));
  EXPECT_EQ(UserList(manager, u"", Missing()), (std::vector<LONG>{8})) << "read again: the cache was emptied";
}

// ---- Alert objects ----

TEST_F(AlertManagerTest, MarkingAnAlertReadTellsItsEntity) {
  // Marking an alert read posts the new status, makes the project drop its manager and notifies
  // the subscribers of the alert's entity. Alerts 1 and 4 have a subscriber; for alert 3 only the
  // post and the dropped manager are checked.
  Answer("GetAlertValueByUser", UserAlerts());
  Answer("PostAlert", "");
  ProjectDataRef project = Project();
  Subscriber bug, instance, run;
  // A subscription names the entity by a type number and its key: 2 with "7" is the entity of
  // alert 1, a BUG, and 12 with "7~3~2" that of alert 4, a TESTCYCL whose three keys are joined by
  // tildes.
  ASSERT_EQ(project->Subscribe({2, u"7"}, &bug, {}), S_OK);
  ASSERT_EQ(project->Subscribe({12, u"7~3~2"}, &instance, {}), S_OK);
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  // Called only to load the cache: get_Alert finds nothing before a list has been read.
  UserList(manager, u"", Missing());
  struct Case {
    LONG id;
    Subscriber* told;
  };
  // The alerts come from the manager fetched at the start, which goes on working for its holder
  // after the project has dropped it.
  for (const Case& c : {Case{1, &bug}, Case{4, &instance}, Case{3, nullptr}}) {
    CComPtr<IDispatch> made;
    ASSERT_EQ(manager->get_Alert(c.id, &made), S_OK);
    CComPtr<IAlert> alert;
    ASSERT_EQ(made.QueryInterface(&alert), S_OK);
    CComPtr<IDispatch> before;
    // Fetched anew in each round, since the round before made the project drop its manager, and
    // held until the comparison below so that its address cannot be used again.
    ASSERT_EQ(project->GetAlertManager(ServerLink(), &before), S_OK);
    EXPECT_EQ(alert->put_Unread(VARIANT_FALSE), S_OK) << c.id;
    // The count less one is the index of the latest post, the one just sent.
    const FieldItems post = Request("PostAlert", Server().CallCount("PostAlert") - 1);
    EXPECT_EQ(NamesOf(post), (std::vector<std::string>{"METHOD", "ID", "NEW_VALUES"}));
    EXPECT_EQ(ItemOf(post, "METHOD"), "POST");
    EXPECT_EQ(ItemOf(post, "ID"), std::to_string(c.id));
    EXPECT_EQ(Nested(post, "NEW_VALUES"), (FieldItems{{"AT_ALERT_STATUS", "1"}}));
    CComPtr<IDispatch> after;
    ASSERT_EQ(project->GetAlertManager(ServerLink(), &after), S_OK);
    EXPECT_FALSE(before.IsEqualObject(after)) << "the project's manager is dropped";
    VARIANT_BOOL unread = VARIANT_TRUE;
    ASSERT_EQ(alert->get_Unread(&unread), S_OK);
    EXPECT_EQ(unread, VARIANT_FALSE);
    if (!c.told) continue;
    // Has to be an ASSERT, since texts[0] is read next. Each subscriber belongs to one case, so
    // exactly one notice is right.
    ASSERT_EQ(c.told->events, (std::vector<LONG>{21}));
    // The notice describes the alert as it is after the change: its status is already 1.
    EXPECT_EQ(kx::test::ReadWithCFRec(c.told->texts[0]),
              (kx::test::RecordItems{{u"AT_ID", Text16(std::to_string(c.id))},
                                     {u"AT_ALERT_STATUS", u"1"},
                                     {u"AT_DESCRIPTION", u"d"},
                                     {u"AT_DATE", u"2024-03-05 10:00:00"},
                                     {u"AT_ALERT_TYPE", u"0"}}));
  }
  EXPECT_TRUE(run.events.empty());
  EXPECT_EQ(bug.events.size(), 1u) << "each alert tells only its own entity";
  // The project was given the addresses of these local objects, so the subscriptions must end
  // before the objects go out of scope.
  project->Unsubscribe({2, u"7"}, &bug);
  project->Unsubscribe({12, u"7~3~2"}, &instance);
}

// When the server refuses the post, nothing may change locally: the alert stays unread and the
// project keeps the same manager.
TEST_F(AlertManagerTest, AFailedReadMarkChangesNothing) {
  Answer("GetAlertValueByUser", UserAlerts());
  Refuse("PostAlert");
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  UserList(manager, u"", Missing());
  CComPtr<IDispatch> made;
  ASSERT_EQ(manager->get_Alert(1, &made), S_OK);
  CComPtr<IAlert> alert;
  ASSERT_EQ(made.QueryInterface(&alert), S_OK);
  EXPECT_EQ(alert->put_Unread(VARIANT_FALSE), E_FAIL);
  // Starts as the opposite of the expected value, so an unwritten output cannot pass.
  VARIANT_BOOL unread = VARIANT_FALSE;
  ASSERT_EQ(alert->get_Unread(&unread), S_OK);
  EXPECT_EQ(unread, VARIANT_TRUE);
  EXPECT_TRUE(CComPtr<IUnknown>(Manager()).IsEqualObject(manager));
}

TEST_F(AlertManagerTest, AnAlertReadsItsDescriptionSubjectAndDate) {
  // A description can itself be a record. Alert 2 then takes its description and subject from the
  // items inside; alert 1 has plain text, which is returned whole together with a fixed subject.
  const std::string structured = kxtest::WriteFieldRecord({{"DESCRIPTION", "changed"}, {"SUBJECT", "Req 9"}});
  // The date is written without leading zeros and must still be read as 10 o'clock in 2024.
  FieldItems plain = ItemsOf(Alert{1, 0, 0, "plain text", "2024-3-5 10:0:0"});
  FieldItems record = ItemsOf(Alert{2, 2, 1, structured});
  Answer("GetAlertValueByUser", Records(std::vector<FieldItems>{plain, record}));
  CComPtr<IAlertManager2> manager = Manager();
  ASSERT_TRUE(manager);
  // Asking for an alert before any list was read gives S_FALSE and sends no request.
  CComPtr<IDispatch> notYet;
  EXPECT_EQ(manager->get_Alert(1, &notYet), S_FALSE) << "the user's alerts come with the list";
  EXPECT_EQ(Server().CallCount("GetAlertValueByUser"), 0u);
  UserList(manager, u"", _variant_t(true));
  struct Case {
    LONG id;
    const char16_t* description;
    const char16_t* subject;
    LONG type;
  };
  for (const Case& c : {Case{1, u"plain text", u"Tracebility Alert", 0}, Case{2, u"changed", u"Req 9", 2}}) {
    CComPtr<IDispatch> made;
    ASSERT_EQ(manager->get_Alert(c.id, &made), S_OK);
    CComPtr<IAlert> alert;
    ASSERT_EQ(made.QueryInterface(&alert), S_OK);
    CComBSTR description, subject;
    ASSERT_EQ(alert->get_Description(&description), S_OK);
    EXPECT_EQ(kxtest::Text(description), c.description);
    ASSERT_EQ(alert->get_Subject(&subject), S_OK);
    EXPECT_EQ(kxtest::Text(subject), c.subject);
    LONG type = -1;
    ASSERT_EQ(alert->get_AlertType(&type), S_OK);
    EXPECT_EQ(type, c.type);
    DATE date = 0;
    ASSERT_EQ(alert->get_AlertDate(&date), S_OK);
    SYSTEMTIME fields{};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &fields));
    EXPECT_EQ(fields.wYear, 2024);
    EXPECT_EQ(fields.wHour, 10);
    // Starts as a non-null value to show that the output is set to null even though the call is
    // not implemented. A plain BSTR is used because a CComBSTR would try to free it.
    BSTR url = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(alert->get_ParentEntityURL(&url), E_NOTIMPL);
    EXPECT_EQ(url, nullptr);
  }
  CComPtr<IDispatch> none;
  // An unknown id is S_FALSE, not a failure, so a caller that tests only for FAILED has to check
  // the pointer as well.
  EXPECT_EQ(manager->get_Alert(99, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace alerttest
