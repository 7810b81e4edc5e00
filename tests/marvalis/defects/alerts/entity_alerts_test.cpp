// An entity's alert part against the loopback server: its cache read from the entity, listed
// newest first without the follow-up, the deletion of traceability alerts by ids or tags with the
// warnings of what stayed, the follow-up's create, post, cancel and due date, and added alerts.
#include <cmath>
#include <limits>

#include "alerts_fixture.h"
#include "kx/com/comvariant.h"

namespace alerttest {
namespace {


// Drives one alert part, bug_, of entity type BUG with key 7, and checks what it returns, what it
// sends to the loopback server and what its cache holds afterwards. Record text goes into
// bug_.alertData before the first call that needs the cache, because the part loads that text once
// and keeps the result until ResetAlerts. Server replies are scripted with Answer or Refuse, and
// sent requests are read back with Request. In the records, type 0 is a traceability alert, 1 the
// follow-up and 2 a common alert.
class EntityAlertsTest : public AlertsTest {
 protected:
  // Listing loads the cache if it is not loaded yet, so this helper can change what a later load
  // count shows. A failed call is reported as a test failure and gives an empty vector.
  std::vector<LONG> ListedIds(VARIANT_BOOL refresh = VARIANT_FALSE) {
    CComPtr<IList> list;
    EXPECT_EQ(bug_.GetAlertList(refresh, &list, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return list ? IdsOf(list) : std::vector<LONG>{};
  }
  // Takes a pointer to member so that the three yes/no queries share one helper. Only VARIANT_TRUE
  // counts as yes; another non-zero value would read as no.
  bool Has(HRESULT (CBaseAlertAndFollowUpManager::*query)(VARIANT_BOOL*, const CRemApiLinkXPtr&)) {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ((bug_.*query)(&has, ServerLink()), S_OK);
    return has == VARIANT_TRUE;
  }

  EntityAlerts bug_{u"BUG", 7};
};

TEST_F(EntityAlertsTest, TheCacheListsTheNewestFirstWithoutTheFollowUp) {
  // The cache holds the text reversed, as 3, 2, 1. Alert 3 has type 1, so the list leaves it out
  // and gives 2, 1.
  bug_.alertData = Text16(Records({Alert{1, 0}, Alert{2, 2}, Alert{3, 1}}));
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{2, 1}));
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasAlerts));
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasFollowUp));
  CComPtr<IDispatch> none;
  // An unknown id answers S_FALSE, which is a success code, so a caller that tests only for
  // failure would go on with a null pointer.
  EXPECT_EQ(bug_.GetAlert(99, &none, ServerLink()), S_FALSE);
  EXPECT_EQ(none, nullptr);
  CComPtr<IDispatch> second;
  ASSERT_EQ(bug_.GetAlert(2, &second, ServerLink()), S_OK);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(bug_.loads, 1);
  EXPECT_EQ(Server().CallCount("GetAlertValue"), 0u) << "the entity's own text fills the cache";
}

TEST_F(EntityAlertsTest, AFollowUpAloneIsNoAlert) {
  bug_.alertData = Text16(Records({Alert{3, 1}}));
  EXPECT_FALSE(Has(&CBaseAlertAndFollowUpManager::HasAlerts));
  // Alert 3 has status 0, which makes an alert of another type new, so follow-ups have to be
  // excluded by their type.
  EXPECT_FALSE(Has(&CBaseAlertAndFollowUpManager::HasNewAlerts));
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasFollowUp));
  EXPECT_TRUE(ListedIds().empty());
}

TEST_F(EntityAlertsTest, NewAlertsAreTheUnreadOnes) {
  // The third value is the status: 1 is read, 0 is unread.
  bug_.alertData = Text16(Records({Alert{1, 0, 1}, Alert{2, 2, 1}}));
  EXPECT_FALSE(Has(&CBaseAlertAndFollowUpManager::HasNewAlerts));
  // Without the reset the new text would go unnoticed, since the cache is already loaded.
  bug_.ResetAlerts();
  bug_.alertData = Text16(Records({Alert{1, 0, 1}, Alert{2, 2, 0}}));
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasNewAlerts));
  EXPECT_EQ(bug_.loads, 2) << "a reset cache is read again";
}

TEST_F(EntityAlertsTest, AReplyRecordReplacesItsCachedAlertAtTheFront) {
  bug_.alertData = Text16(Records({Alert{1, 0}, Alert{2, 0}, Alert{3, 2}}));
  // The cache holds 3, 2, 1. The reply for id 1 takes the old entry out and puts the new one in
  // front, giving 1, 3, 2. Its date "x" is no date, and the update still succeeds.
  const std::string read = kxtest::WriteFieldRecord(
      {{"AT_ID", "1"}, {"AT_ALERT_STATUS", "1"}, {"AT_DESCRIPTION", "d"}, {"AT_DATE", "x"}, {"AT_ALERT_TYPE", "0"}});
  ASSERT_EQ(bug_.UpdateAlertFromReply(CBstr(Text16(read).c_str()), ServerLink()), S_OK);
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{1, 3, 2}));
  bug_.alertData.clear();
  bug_.ResetAlerts();
  // Both alerts are read in the entity's text, so only the reply applied after the load can make
  // one of them new.
  bug_.alertData = Text16(Records({Alert{1, 0, 1}, Alert{2, 0, 1}}));
  const std::string unread = kxtest::WriteFieldRecord({{"AT_ID", "2"}, {"AT_ALERT_STATUS", "0"}, {"AT_ALERT_TYPE", "0"}});
  ASSERT_EQ(bug_.UpdateAlertFromReply(CBstr(Text16(unread).c_str()), ServerLink()), S_OK);
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasNewAlerts)) << "a cache not loaded is loaded, then updated";
  const std::string other = kxtest::WriteFieldRecord({{"AT_ID", "9"}, {"AT_ALERT_STATUS", "0"}});
  ASSERT_EQ(bug_.UpdateAlertFromReply(CBstr(Text16(other).c_str()), ServerLink()), S_OK);
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{2, 1})) << "an id not cached changes nothing";

  // The connection-wide manager keeps its cache as it is.
  EntityAlerts user{u"", -1};
  user.alertData = Text16(Records({Alert{4, 0, 0}}));
  const std::string four = kxtest::WriteFieldRecord({{"AT_ID", "4"}, {"AT_ALERT_STATUS", "1"}});
  ASSERT_EQ(user.UpdateAlertFromReply(CBstr(Text16(four).c_str()), ServerLink()), S_OK);
  VARIANT_BOOL fresh = VARIANT_FALSE;
  // Alert 4 is unread in the text and read in the reply, so TRUE here means that the reply was not
  // applied, although the update answered S_OK.
  ASSERT_EQ(user.HasNewAlerts(&fresh, ServerLink()), S_OK);
  EXPECT_EQ(fresh, VARIANT_TRUE);
}

TEST_F(EntityAlertsTest, ARefreshAsksTheServerForTheEntitySAlerts) {
  bug_.alertData = Text16(Records({Alert{1, 0}}));
  EXPECT_EQ(ListedIds(VARIANT_TRUE), (std::vector<LONG>{1})) << "a cache not loaded is loaded, not refreshed";
  EXPECT_EQ(Server().CallCount("GetAlertValue"), 0u);
  Answer("GetAlertValue", Records({Alert{4, 0}, Alert{5, 2}}));
  // The reply replaces the cache instead of being merged into it: alert 1 is gone, and 4, 5 is
  // reversed to 5, 4 as the entity's own text is.
  EXPECT_EQ(ListedIds(VARIANT_TRUE), (std::vector<LONG>{5, 4}));
  const FieldItems request = Request("GetAlertValue");
  EXPECT_EQ(request, (FieldItems{{"AT_ENTITY_TYPE", "BUG"}, {"AT_KEY1", "7"}, {"AT_KEY2", "-1"}, {"AT_KEY3", "-1"}}));
  EXPECT_EQ(ListedIds(VARIANT_FALSE), (std::vector<LONG>{5, 4}));
  EXPECT_EQ(Server().CallCount("GetAlertValue"), 1u);
}

// One selection given to DeleteAlert, with the code it returns, the ids the server is sent and the
// ids still listed afterwards, newest first.
struct DeleteCase {
  const char* name;
  std::vector<Alert> cached;  // in the entity's text order (the cache holds them reversed)
  // Either a number or a text: ids separated by commas, a tag in brackets, or empty to select
  // everything.
  _variant_t ids;
  HRESULT result;
  const char* sentIds;  // nullptr: nothing sent
  std::vector<LONG> left;
};

class EntityDeleteTest : public EntityAlertsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(EntityDeleteTest, ClearsTheSelectedTraceabilityAlerts) {
  const DeleteCase& c = GetParam();
  bug_.alertData = Text16(Records(c.cached));
  Answer("DeleteAlert", "");
  EXPECT_EQ(bug_.DeleteAlert(c.ids, ServerLink()), c.result) << KxToUtf8(kxtest::TakeErrorDescription());
  if (c.sentIds) {
    EXPECT_EQ(Request("DeleteAlert"), (FieldItems{{"IDS", c.sentIds}}));
  } else {
    EXPECT_EQ(Server().CallCount("DeleteAlert"), 0u);
  }
  // The entity's text still holds the deleted records, so a cache that was reloaded instead of
  // edited would list them again.
  EXPECT_EQ(ListedIds(), c.left);
}

// Ids match as a whole: 12 does not take 112. A type tag ignores case, and one for another type
// selects nothing, which is a success. Common alerts are never sent, and the code depends on what
// stayed: "1,2" with 1 traceability and 2 common sends "1" and gives kSomeNotCleared, one common
// alert alone gives kNotCleared, and two with nothing else give kNoneCleared.
INSTANTIATE_TEST_SUITE_P(
    Selections, EntityDeleteTest,
    ::testing::Values(
        DeleteCase{"IdList", {{112, 0}, {15, 0}, {12, 0}}, _variant_t(u"12,15"), S_OK, "12,15", {112}},
        DeleteCase{"IdListWithBlanks", {{112, 0}, {15, 0}, {12, 0}}, _variant_t(u"  12,15 "), S_OK, "12,15", {112}},
        DeleteCase{"Number", {{112, 0}, {15, 0}, {12, 0}}, _variant_t(LONG{12}), S_OK, "12", {15, 112}},
        DeleteCase{"OwnTypeTag", {{1, 0}, {2, 0}}, _variant_t(u"[bug]"), S_OK, "2,1", {}},
        DeleteCase{"OtherTypeTag", {{1, 0}, {2, 0}}, _variant_t(u"[REQ]"), S_OK, nullptr, {2, 1}},
        DeleteCase{"Empty", {{1, 0}, {2, 0}}, _variant_t(u""), S_OK, "2,1", {}},
        DeleteCase{"AllTag", {{1, 0}, {2, 2}}, _variant_t(u"[ALL]"), kSomeNotCleared, "1", {2}},
        DeleteCase{"OneCommonAlone", {{1, 2}}, _variant_t(u"1"), kNotCleared, nullptr, {1}},
        DeleteCase{"TwoCommon", {{1, 2}, {2, 2}}, _variant_t(u""), kNoneCleared, nullptr, {2, 1}},
        DeleteCase{"TraceabilityAndCommon", {{1, 0}, {2, 2}}, _variant_t(u"1,2"), kSomeNotCleared, "1", {2}},
        DeleteCase{"NothingFound", {{1, 0}}, _variant_t(u"5"), S_OK, nullptr, {1}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// The table above compares codes only; this checks the texts that go with two of them.
TEST_F(EntityAlertsTest, OneCommonAlertGivesItsOwnWarning) {
  bug_.alertData = Text16(Records({Alert{1, 2}}));
  EXPECT_EQ(bug_.DeleteAlert(_variant_t(u"1"), ServerLink()), kNotCleared);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The Alert could not be cleared.");
  bug_.ResetAlerts();
  bug_.alertData = Text16(Records({Alert{1, 2}, Alert{2, 2}}));
  EXPECT_EQ(bug_.DeleteAlert(_variant_t(u""), ServerLink()), kNoneCleared);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"None of the Alerts could be cleared.");
}

TEST_F(EntityAlertsTest, AFailedDeletionKeepsTheAlertsCached) {
  bug_.alertData = Text16(Records({Alert{112, 0}, Alert{15, 0}, Alert{12, 0}}));
  Refuse("DeleteAlert");
  // The refusal's number -2147467259 is 0x80004005, E_FAIL, and reaches the caller with the
  // server's text.
  EXPECT_EQ(bug_.DeleteAlert(_variant_t(u"12,15"), ServerLink()), E_FAIL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The server refused.");
  // Entries may leave the cache only once the server has accepted the deletion.
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{12, 15, 112}));
  EXPECT_EQ(bug_.CleanAllAlerts(ServerLink()), E_FAIL);
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{12, 15, 112}));
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasAlerts));
  // A cache emptied and loaded again would list the same ids, so the single load is what proves
  // that the entries were kept.
  EXPECT_EQ(bug_.loads, 1);
}

TEST_F(EntityAlertsTest, ADeletionDropsTheProjectSAlertManager) {
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  CComPtr<IDispatch> before;
  ASSERT_EQ(project->GetAlertManager(ServerLink(), &before), S_OK);
  bug_.alertData = Text16(Records({Alert{1, 0}}));
  Answer("DeleteAlert", "");
  ASSERT_EQ(bug_.DeleteAlert(_variant_t(u"1"), ServerLink()), S_OK);
  CComPtr<IDispatch> after;
  ASSERT_EQ(project->GetAlertManager(ServerLink(), &after), S_OK);
  // The reference in before keeps the old manager alive, so a new one cannot reuse its address and
  // pass for it.
  EXPECT_FALSE(before.IsEqualObject(after));

  // An entity's deletion that took nothing leaves it.
  bug_.ResetAlerts();
  bug_.alertData = Text16(Records({Alert{2, 2}}));
  EXPECT_EQ(bug_.DeleteAlert(_variant_t(u"2"), ServerLink()), kNotCleared);
  CComPtr<IDispatch> still;
  ASSERT_EQ(project->GetAlertManager(ServerLink(), &still), S_OK);
  EXPECT_TRUE(after.IsEqualObject(still));
}

TEST_F(EntityAlertsTest, CleanAllClearsTheTraceabilityAlertsAndWarnsOfTheRest) {
  bug_.alertData = Text16(Records({Alert{1, 0}, Alert{2, 2}, Alert{3, 0}}));
  Answer("DeleteAlert", "");
  // The cache holds 3, 2, 1. Common alert 2 stays, and the others go in one request in cache
  // order, "3,1".
  EXPECT_EQ(bug_.CleanAllAlerts(ServerLink()), kSomeNotCleared);
  EXPECT_EQ(Request("DeleteAlert"), (FieldItems{{"IDS", "3,1"}}));
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{2}));
  EntityAlerts empty{u"BUG", 8};
  EXPECT_EQ(empty.CleanAllAlerts(ServerLink()), S_OK);
  // The count is still the one from the first clean: an entity without alerts succeeds and sends
  // nothing.
  EXPECT_EQ(Server().CallCount("DeleteAlert"), 1u);
}

// ---- the follow-up ----

DATE March5th10h() {
  // A DATE counts days with the time as a fraction, here about 45356.4167, so adding 1 gives the
  // same hour on March 6th.
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 10;
  DATE date = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &date));
  return date;
}

TEST_F(EntityAlertsTest, SetFollowUpCreatesTheFollowUpThenPostsIt) {
  // The reply gives the new id but neither type nor date, so the cached follow-up cannot depend on
  // the reply for them.
  Answer("PostAlert", kxtest::WriteFieldRecord({{"AT_ID", "40"}, {"AT_DESCRIPTION", "x"}}));
  ASSERT_EQ(bug_.SetFollowUp(March5th10h(), CBstr(u"x"), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const FieldItems create = Request("PostAlert");
  EXPECT_EQ(ItemOf(create, "METHOD"), "CREATE");
  EXPECT_EQ(Nested(create, "NEW_VALUES"),
            (FieldItems{{"AT_ALERT_TYPE", "1"}, {"AT_ENTITY_TYPE", "BUG"}, {"AT_KEY1", "7"}, {"AT_KEY2", "-1"},
                        {"AT_KEY3", "-1"}, {"AT_DESCRIPTION", "x"}, {"AT_DATE", "2024-03-05 10:00:00"}}));
  // Counts calls of every function, so that a request of any kind made by the query would show.
  const size_t calls = Server().Calls().size();
  EXPECT_TRUE(Has(&CBaseAlertAndFollowUpManager::HasFollowUp));
  EXPECT_EQ(Server().Calls().size(), calls) << "the created follow-up is cached";
  EXPECT_EQ(bug_.loads, 1);

  // Follow-up 40 is now cached, so the same method sends POST with that id, and only the
  // description and date as new values.
  ASSERT_EQ(bug_.SetFollowUp(March5th10h() + 1, CBstr(u"y"), ServerLink()), S_OK);
  const FieldItems post = Request("PostAlert", 1);
  EXPECT_EQ(ItemOf(post, "METHOD"), "POST");
  EXPECT_EQ(ItemOf(post, "ID"), "40");
  EXPECT_EQ(Nested(post, "NEW_VALUES"), (FieldItems{{"AT_DESCRIPTION", "y"}, {"AT_DATE", "2024-03-06 10:00:00"}}));
  DATE date = 0;
  BSTR description = nullptr;
  // The scripted reply to the post still says "x", yet "y" is read back: the values given by the
  // caller win.
  ASSERT_EQ(bug_.GetFollowUp(&date, &description, ServerLink()), S_OK);
  EXPECT_EQ(kxtest::Text(description), u"y");
  // The caller owns the returned string and has to free it.
  SysFreeString(description);
  EXPECT_EQ(date, March5th10h() + 1);
}

TEST_F(EntityAlertsTest, AnInvalidFollowUpDateIsRefusedBeforeAnythingIsSent) {
  // NaN compares false with every limit, so it needs its own case; 1e10 days either way lies far
  // outside the years 100 to 9999 that a DATE can hold.
  for (DATE bad : {std::numeric_limits<double>::quiet_NaN(), 1e10, -1e10}) {
    EXPECT_EQ(bug_.SetFollowUp(bad, CBstr(u"x"), ServerLink()), E_INVALIDARG) << bad;
  }
  EXPECT_EQ(Server().CallCount("PostAlert"), 0u);
}

TEST_F(EntityAlertsTest, GetFollowUpReadsTheFollowUpOfTheCache) {
  DATE date = 1;
  BSTR description = nullptr;
  EXPECT_EQ(bug_.GetFollowUp(nullptr, &description, ServerLink()), E_POINTER);
  EXPECT_EQ(bug_.GetFollowUp(&date, nullptr, ServerLink()), E_POINTER);
  // No follow-up is S_FALSE, and both outputs are still written: the date, set to 1 above, becomes
  // 0.
  EXPECT_EQ(bug_.GetFollowUp(&date, &description, ServerLink()), S_FALSE);
  EXPECT_EQ(date, 0);
  EXPECT_EQ(description, nullptr);
  // The call above loaded an empty cache, which would otherwise hide the text set next.
  bug_.ResetAlerts();
  // A description that is itself a record yields only its DESCRIPTION item. The date in the next
  // line also shows that parts without leading zeros are read.
  const std::string record = kxtest::WriteFieldRecord({{"DESCRIPTION", "call back"}, {"SUBJECT", "s"}});
  bug_.alertData = Text16(Records({Alert{5, 1, 0, record, "2024-3-5 10:0:0"}}));
  ASSERT_EQ(bug_.GetFollowUp(&date, &description, ServerLink()), S_OK);
  EXPECT_EQ(kxtest::Text(description), u"call back");
  SysFreeString(description);
  EXPECT_EQ(date, March5th10h());
}

TEST_F(EntityAlertsTest, AFollowUpIsOverdueFromTheServerSNowOn) {
  DATE serverNow = 0;
  ASSERT_EQ(ServerLink().GetServerTime(&serverNow), S_OK);
  CBstr now, later;
  ASSERT_EQ(Global::VariantTimeToAlertDate(serverNow, now), S_OK);
  // 1/86400 of a day is one second, the smallest step the alert date text can show.
  ASSERT_EQ(Global::VariantTimeToAlertDate(serverNow + 1.0 / 86400, later), S_OK);
  struct Case {
    CBstr date;
    bool overdue;
  };
  // A follow-up due exactly now is already overdue; one due a second later is not. The two cases
  // can be this close because the server's time stands still.
  for (const Case& c : {Case{now, true}, Case{later, false}}) {
    EntityAlerts entity{u"BUG", 7};
    entity.alertData = Text16(Records({Alert{5, 1, 0, "x", KxToUtf8(c.date.GetString())}}));
    VARIANT_BOOL overdue = VARIANT_FALSE;
    ASSERT_EQ(entity.IsFollowUpOverdue(&overdue, ServerLink()), S_OK);
    EXPECT_EQ(overdue == VARIANT_TRUE, c.overdue) << KxToUtf8(c.date.GetString());
  }
  // Starts as TRUE so that the check fails if the output is left unwritten.
  VARIANT_BOOL overdue = VARIANT_TRUE;
  ASSERT_EQ(bug_.IsFollowUpOverdue(&overdue, ServerLink()), S_OK);
  EXPECT_EQ(overdue, VARIANT_FALSE) << "no follow-up";
}

TEST_F(EntityAlertsTest, CancelFollowUpReadsTheEntitySFollowUpFirst) {
  bug_.alertData = Text16(Records({Alert{1, 0}, Alert{33, 1}}));
  Answer("DeleteAlert", "");
  // Nothing has loaded the cache yet, so the cancel has to load it to learn the id 33.
  ASSERT_EQ(bug_.CancelFollowUp(ServerLink()), S_OK);
  EXPECT_EQ(Request("DeleteAlert"), (FieldItems{{"IDS", "33"}}));
  EXPECT_FALSE(Has(&CBaseAlertAndFollowUpManager::HasFollowUp));
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{1}));
  ASSERT_EQ(bug_.CancelFollowUp(ServerLink()), S_OK);
  EXPECT_EQ(Server().CallCount("DeleteAlert"), 1u) << "without a follow-up nothing is sent";
}

// ---- added alerts ----

TEST_F(EntityAlertsTest, AddAlertTakesOnlyTheAlertableEntityTypes) {
  CComPtr<IDispatch> alert;
  // The type is checked before any request goes out, and the output stays null.
  EXPECT_EQ(bug_.AddAlert(CBstr(u"DEFECT"), 5, CBstr(u"s"), CBstr(u"d"), &alert, ServerLink()), kBadEntityType);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
  EXPECT_EQ(alert, nullptr);
  EXPECT_EQ(Server().CallCount("PostAlert"), 0u);
}

TEST_F(EntityAlertsTest, AddAlertCreatesACommonAlertAboutTheChangedEntity) {
  Answer("PostAlert", kxtest::WriteFieldRecord({{"AT_ID", "50"}, {"AT_DESCRIPTION", "d"}}));
  CComPtr<IDispatch> alert;
  ASSERT_EQ(bug_.AddAlert(CBstr(u"bug"), 5, CBstr(u"s"), CBstr(u"d"), &alert, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  const FieldItems values = Nested(Request("PostAlert"), "NEW_VALUES");
  // Compares the order of the names as well as their presence.
  EXPECT_EQ(NamesOf(values), (std::vector<std::string>{"AT_ALERT_TYPE", "AT_ENTITY_TYPE", "AT_KEY1", "AT_KEY2",
                                                       "AT_KEY3", "ALERT_SUBJECT", "ALERT_CHANGED", "ALERT_CHANGED_ID",
                                                       "AT_DESCRIPTION", "AT_DATE"}));
  EXPECT_EQ(ItemOf(values, "AT_ALERT_TYPE"), "2");
  EXPECT_EQ(ItemOf(values, "ALERT_SUBJECT"), "s");
  // The type is accepted in lower case and sent as it was given.
  EXPECT_EQ(ItemOf(values, "ALERT_CHANGED"), "bug");
  EXPECT_EQ(ItemOf(values, "ALERT_CHANGED_ID"), "5");
  CComPtr<IAlert> made;
  ASSERT_EQ(alert.QueryInterface(&made), S_OK);
  LONG id = 0;
  ASSERT_EQ(made->get_ID(&id), S_OK);
  EXPECT_EQ(id, 50);
  // The new alert joins the cache under the id from the reply, without a refresh.
  EXPECT_EQ(ListedIds(), (std::vector<LONG>{50}));
}

TEST_F(EntityAlertsTest, AReplyWithoutAnIdCreatesNothing) {
  // An empty reply and an id of 0 are treated alike: S_FALSE, no object and nothing added to the
  // cache.
  for (const std::string& reply : {std::string(), kxtest::WriteFieldRecord({{"AT_ID", "0"}})}) {
    Answer("PostAlert", reply);
    CComPtr<IDispatch> alert;
    EXPECT_EQ(bug_.AddAlert(CBstr(u"REQ"), 5, CBstr(), CBstr(u"d"), &alert, ServerLink()), S_FALSE);
    EXPECT_EQ(alert, nullptr);
  }
  EXPECT_FALSE(Has(&CBaseAlertAndFollowUpManager::HasAlerts));
  const FieldItems values = Nested(Request("PostAlert"), "NEW_VALUES");
  EXPECT_EQ(ItemOf(values, "ALERT_SUBJECT"), "<absent>") << "an empty subject is left out";
}

}  // namespace
}  // namespace alerttest
