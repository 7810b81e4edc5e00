// The defect's alert part: its records are its ALERT_DATA field, a refresh forgets them, an alert
// change event replaces the cached alert, and the alert members are reached late-bound too.
#include <gtest/gtest.h>

#include <string>

#include "bug_fixture.h"
#include "defects_alerts.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/error_text.h"
#include "support/marvalis/alert_items.h"

namespace {

using bugtest::BugTest;
using kxtest::AlertItems;
using kxtest::FieldItems;

class BugAlertsTest : public BugTest {
 protected:
  // The handler captures the answer by value because it runs after this method has returned, on
  // later reads of the defect. It gives the same record to each GetBugValue call, so a read after
  // a refresh still finds the alert data.
  CComPtr<IBug2> Stored(const std::string& alertData) {
    const kxtest::WireAnswer answer = Records({{12, {{"BG_SUMMARY", "old"}, {"ALERT_DATA", alertData}}}});
    Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
    return Defect(12);
  }
  template <class I>
  CComPtr<I> As(IUnknown* object) {
    // A failed query is recorded with EXPECT because a gtest ASSERT returns void and cannot be
    // used in a function that returns a value. The test therefore runs on after a failure, holding
    // whatever pointer the query left.
    CComPtr<I> answer;
    EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer)), S_OK);
    return answer;
  }
};

TEST_F(BugAlertsTest, TheFollowUpComesFromAlertDataAndARefreshReadsItAgain) {
  CComPtr<IBug2> bug = Stored(kxtest::WriteFieldRecord(AlertItems(3, 1, "call back")));
  ASSERT_TRUE(bug);
  CComPtr<IFollowUpManager> followUp = As<IFollowUpManager>(bug);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(followUp->HasFollowUp(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_TRUE);
  CKxBaseBug& data = Data(bug);
  EXPECT_TRUE(data.IsLoaded());

  ASSERT_TRUE(SUCCEEDED(bug->Refresh())) << KxToUtf8(kxtest::TakeErrorDescription());
  // This has to be checked before the next HasFollowUp call, because that call loads the alerts
  // again and would hide what the refresh did.
  EXPECT_FALSE(data.IsLoaded()) << "the refresh forgets the alerts";
  EXPECT_FALSE(data.IsFieldLoaded(CBstr(u"ALERT_DATA")));
  ASSERT_EQ(followUp->HasFollowUp(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_TRUE(data.IsFieldLoaded(CBstr(u"ALERT_DATA"))) << "ALERT_DATA was read again";
}

TEST_F(BugAlertsTest, AnAlertChangeReplacesTheCachedAlertOfItsId) {
  // Two records written one after the other make up the alert data of two alerts, ids 4 and 5.
  CComPtr<IBug2> bug = Stored(kxtest::WriteFieldRecord(AlertItems(4, 0, "old")) +
                              kxtest::WriteFieldRecord(AlertItems(5, 0, "other")));
  ASSERT_TRUE(bug);
  CComPtr<IAlertable> alerts = As<IAlertable>(bug);
  VARIANT_BOOL has = VARIANT_FALSE;
  // The call is made for its side effect: it reads the alerts, so that the event below meets a
  // filled cache. The value of the flag itself is not checked.
  ASSERT_EQ(alerts->HasAlerts(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  CNotifyPayload changed{21, CBstr(KxFromUtf8(kxtest::WriteFieldRecord(AlertItems(4, 0, "new"))).c_str())};
  CRemApiLinkXPtr link = ServerLink();
  EXPECT_GE(Data(bug).OnNotify(changed, &link), 0);

  // The server's record still says "old" for alert 4, so "new" can only have come from the event.
  // Alert 5 shows that the event leaves the other alerts alone.
  const struct {
    LONG id;
    const char16_t* description;
  } cases[] = {{4, u"new"}, {5, u"other"}};
  for (const auto& c : cases) {
    CComPtr<IDispatch> alert;
    ASSERT_EQ(alerts->GetAlert(c.id, &alert), S_OK) << c.id;
    ASSERT_TRUE(alert);
    CComBSTR description;
    ASSERT_EQ(As<IAlert>(alert)->get_Description(&description), S_OK);
    EXPECT_EQ(std::u16string(description.View()), c.description);
  }
}

TEST_F(BugAlertsTest, AddAlertIsReachedLateBound) {
  CComPtr<IBug2> bug = Stored("");
  ASSERT_TRUE(bug);
  CComPtr<IDispatch> dispatch = As<IDispatch>(bug);
  // Starting from S_OK makes the comparison below fail if the call raises no error at all.
  HRESULT hr = S_OK;
  try {
    KxDispatchCall(dispatch, u"AddAlert", DISPATCH_METHOD,
                   {_variant_t(u"DEFECT"), _variant_t(LONG{5}), _variant_t(u"s"), _variant_t(u"d")});
  } catch (const _com_error& error) {
    hr = error.Error();
  }
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800413EDu)) << "the alert part's check of the entity type";
  // The count of zero shows that the entity type is refused before anything is sent to the server.
  EXPECT_EQ(Server().CallCount("PostAlert"), 0u);
}

}  // namespace
