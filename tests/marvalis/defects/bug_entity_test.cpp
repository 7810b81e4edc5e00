// The defect entity: the main road (a new defect's defaults and its creation, a stored defect's
// lock and post, a failing post), the fetch with the linkage flags, the subject id, the mail flag
// in a system session, the notifications, the link factories and similar defects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bug_fixture.h"
#include "connection/login_info.h"
#include "framework_factory_lists.h"
#include "support/error_text.h"

namespace {

using bugtest::BugTest;
using kxtest::FieldItems;

std::u16string Text(const CComBSTR& text) { return std::u16string(text.View()); }

// Flattens a record into one string, so {A: 1, B: 2} becomes "A=1;B=2". Comparing that string with
// an expected one also fails on an extra field or a changed order, which a lookup by name would
// miss.
std::string Items(const std::string& record) {
  std::string out;
  for (const auto& [name, value] : kxtest::ReadFieldRecord(record)) out += (out.empty() ? "" : ";") + name + "=" + value;
  return out;
}

// The index of the first call of a function among all calls; -1 when none.
int FirstCall(kxtest::ProtocolServer& server, const std::string& function) {
  // Calls of all functions are searched together, so the returned indexes of two different
  // functions can be compared to see which was called first.
  const std::vector<kxtest::ServerCall> calls = server.Calls();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].function == function) return static_cast<int>(i);
  return -1;
}

class BugEntityTest : public BugTest {
 protected:
  // Defect 12 as the server holds it.
  CComPtr<IBug2> Stored(const FieldItems& fields = {{"BG_SUMMARY", "old"},
                                                    {"BG_STATUS", "Open"},
                                                    {"BG_BUG_VER_STAMP", "7"}}) {
    // The answer is captured by value and serves each later GetBugValue call until a test sets
    // another handler. Fields left out of the argument are missing from the reply, so a test that
    // reads a special field has to pass it in.
    const kxtest::WireAnswer answer = Records({{12, fields}});
    Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
    return Defect(12);
  }
};

TEST_F(BugEntityTest, ANewDefectIsNewAndTheUsersAndItsCreationSendsThemWithTheSummary) {
  CComPtr<IBug2> bug = NewDefect();
  ASSERT_TRUE(bug);
  // The counts are unsigned, so a sum of zero means that neither call was made.
  EXPECT_EQ(Server().CallCount("PostBug") + Server().CallCount("GetBugValue"), 0u) << "AddItem(Null) sends nothing";
  EXPECT_EQ(events_.events, std::vector<std::u16string>{u"OnAddingItem BUG"});
  CComBSTR status, detectedBy;
  ASSERT_EQ(bug->get_Status(&status), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Text(status), u"New");
  ASSERT_EQ(bug->get_DetectedBy(&detectedBy), S_OK);
  EXPECT_EQ(Text(detectedBy), UserName());
  // Guards the comparison above: if the user name were empty, a defect without any value in that
  // field would pass it too.
  ASSERT_FALSE(UserName().empty());

  ASSERT_EQ(bug->put_Summary(CComBSTR(u"It crashes")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The reply has to be queued before Post, which sends the request and reads the answer within
  // the call. The id 31 in it is the one the defect must report afterwards.
  Server().Enqueue("PostBug", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "31"}})));
  ASSERT_EQ(bug->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  const std::vector<FieldItems> sent = Requests("PostBug");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ValueOf(sent[0], "METHOD"), "CREATE");
  // NEW_VALUES is itself a record nested in the request as text, so it has to be parsed a second
  // time before its fields can be looked up.
  const FieldItems values = kxtest::ReadFieldRecord(ValueOf(sent[0], "NEW_VALUES"));
  EXPECT_EQ(ValueOf(values, "BG_STATUS"), "New");
  EXPECT_EQ(ValueOf(values, "BG_DETECTED_BY"), KxToUtf8(UserName()));
  EXPECT_EQ(ValueOf(values, "BG_SUMMARY"), "It crashes");
  _variant_t id;
  ASSERT_EQ(bug->get_ID(&id), S_OK);
  EXPECT_EQ(id, _variant_t(LONG{31}));
  // Counted rather than searched for, so that an event fired twice for one creation fails the
  // test.
  EXPECT_EQ(std::count(events_.events.begin(), events_.events.end(), u"OnAddItem BUG"), 1);
}

TEST_F(BugEntityTest, TheNewDefaultsReplaceACustomizationDefault) {
  CComPtr<IBug2> bug = NewDefect();
  ASSERT_TRUE(bug);
  CKxBaseBug& data = Data(bug);
  // The order of these two calls is the point of the test: the default "Open" is set first and the
  // initialization runs after it, so reading "New" below shows that the initialization overrides a
  // default already in place.
  ASSERT_EQ(data.SetDefaultFieldValue(CBstr(u"BG_STATUS"), CBstr(u"Open"), ServerLink()), S_OK);
  ASSERT_EQ(data.InitNewItem(_variant_t(), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComBSTR status;
  ASSERT_EQ(bug->get_Status(&status), S_OK);
  EXPECT_EQ(Text(status), u"New");
  VARIANT_BOOL modified = VARIANT_FALSE;
  ASSERT_EQ(bug->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE) << "the defaults are posted with the new defect";
}

TEST_F(BugEntityTest, AStoredDefectLocksBeforeItsFirstChangeAndPostsItsChangeWithTheOldValues) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  // Queued before the field is set, because the lock is requested by the first change and not by
  // Post.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(12)));
  ASSERT_EQ(bug->put_Summary(CComBSTR(u"new")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  Server().Enqueue("PostBug", kxtest::TextAnswer(kxtest::WriteFieldRecord({})));
  ASSERT_EQ(bug->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  // FirstCall gives -1 for a function that was never called, and -1 would count as earlier than
  // any PostBug. Without this check a missing lock would pass the order test below.
  ASSERT_GE(FirstCall(Server(), "ObjectLock"), 0);
  EXPECT_LT(FirstCall(Server(), "ObjectLock"), FirstCall(Server(), "PostBug")) << "the lock comes first";
  const std::vector<FieldItems> sent = Requests("PostBug");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ValueOf(sent[0], "METHOD"), "POST");
  EXPECT_EQ(ValueOf(sent[0], "ID"), "12");
  // Whole-record comparisons: only the changed field may be sent, so the status and the version
  // stamp that were loaded with the defect must not appear in either list.
  EXPECT_EQ(Items(ValueOf(sent[0], "NEW_VALUES")), "BG_SUMMARY=new");
  EXPECT_EQ(Items(ValueOf(sent[0], "OLD_VALUES")), "BG_SUMMARY=old");
  EXPECT_NE(std::find(events_.events.begin(), events_.events.end(), u"OnUpdateItem BUG"), events_.events.end());
}

TEST_F(BugEntityTest, AServerErrorOfThePostIsThePostsError) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(12)));
  ASSERT_EQ(bug->put_Summary(CComBSTR(u"new")), S_OK);
  // The lock above succeeds and only the post is answered with an error, so the code that Post
  // returns can be traced to this reply.
  Server().Enqueue("PostBug", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800403F3u), "No such defect.")}});
  EXPECT_EQ(bug->Post(), static_cast<HRESULT>(0x800403F3u));
  // Searched for as a part of the description, so text added around the server's message does not
  // break the test.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"No such defect."), std::u16string::npos);
  // A failed post must not be sent a second time.
  EXPECT_EQ(Requests("PostBug").size(), 1u);
}

TEST_F(BugEntityTest, EveryFetchAsksForTheLinkageFlagsAndRefreshReadsTheAlertsAgain) {
  // The mixed case is deliberate: "y" must read as true and "N" as false, which covers a
  // lower-case answer as well.
  CComPtr<IBug2> bug = Stored({{"BG_SUMMARY", "old"}, {"BG_HAS_LINKAGE", "y"}, {"BG_HAS_OTHERS_LINKAGE", "N"}});
  ASSERT_TRUE(bug);
  CComPtr<ILinkable> links;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&links)), S_OK);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(links->get_HasLinkage(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_TRUE) << "\"y\" reads true";
  ASSERT_EQ(links->get_HasOthersLinkage(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(links->get_HasLinkage(nullptr), E_POINTER);
  EXPECT_EQ(links->get_HasOthersLinkage(nullptr), E_POINTER);

  ASSERT_TRUE(SUCCEEDED(bug->Refresh())) << KxToUtf8(kxtest::TakeErrorDescription());
  CComBSTR summary;
  // Reading a field after the refresh makes sure that a second fetch takes place, so the loop
  // below sees requests from before and after it.
  ASSERT_EQ(bug->get_Summary(&summary), S_OK);
  const std::vector<FieldItems> fetches = Requests("GetBugValue");
  ASSERT_GE(fetches.size(), 2u);
  for (const FieldItems& fetch : fetches) {
    // Keeps the index below valid: size() is unsigned, so with fewer than two items size() - 2
    // would wrap round to a huge number.
    ASSERT_GE(fetch.size(), 2u);
    // The position is checked as well as the presence: the two flags have to be the last items of
    // each request, in this order and with empty values.
    EXPECT_EQ(fetch[fetch.size() - 2], (std::pair<std::string, std::string>{"HAS_LINKAGE", ""}));
    EXPECT_EQ(fetch.back(), (std::pair<std::string, std::string>{"HAS_OTHERS_LINKAGE", ""}));
  }
}

TEST_F(BugEntityTest, TheSubjectIdIsFetchedAndAnEmptySubjectIsZero) {
  const struct {
    const char* subject;
    LONG expected;
  } cases[] = {{"7", 7}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    Server().ClearCalls();
    if (project_.IsNull()) FAIL();
    // Both rounds use defect 12 in the same project. The object cache and the cached data are
    // emptied so that the second round does not get the subject that the first one loaded.
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    project_->RemoveCachedData(CBstr(u"BUG"), CBstr(), 0);
    CComPtr<IBug2> bug = Stored({{"BG_SUMMARY", "old"}, {"BG_SUBJECT", c.subject}});
    ASSERT_TRUE(bug);
    // Neither expected value is -5, so a call that returned S_OK without writing its result would
    // fail, also in the case that expects 0.
    LONG subject = -5;
    ASSERT_EQ(bug->get_SubjectId(&subject), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(subject, c.expected);
    // The calls were cleared at the start of the round, so a fetch made in the previous round
    // cannot satisfy this.
    EXPECT_GE(Server().CallCount("GetBugValue"), 1u) << "BG_SUBJECT was not loaded: it is fetched";
  }
  CComPtr<IBug2> bug = Stored();
  EXPECT_EQ(bug->get_SubjectId(nullptr), E_POINTER);
}

TEST_F(BugEntityTest, InASystemSessionTheMailFlagTakesNoLockAndAnotherFieldDoes) {
  CLoginInfo* login = ServerLink().LoginInfo();
  ASSERT_NE(login, nullptr);
  BYTE* flag = login->FieldCheckBypassFlag();
  const BYTE saved = *flag;
  *flag = 1;
  // The destructor puts the flag back on every way out of the test. A failing ASSERT returns at
  // once, and a plain assignment at the end would then be skipped, leaving the login changed for
  // whatever uses it next.
  struct Restore {
    BYTE* flag;
    BYTE saved;
    ~Restore() { *flag = saved; }
  } restore{flag, saved};

  CComPtr<IBug2> bug = Stored({{"BG_SUMMARY", "old"}, {"BG_TO_MAIL", "N"}, {"BG_BUG_VER_STAMP", "7"}});
  ASSERT_TRUE(bug);
  ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_TO_MAIL"), _variant_t(u"Y")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // No lock answer has been queued up to here; it is supplied only below, just before the change
  // that needs it.
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u) << "the mail flag alone takes no lock";
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(12)));
  ASSERT_EQ(bug->put_Summary(CComBSTR(u"new")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u) << "the first other field takes it";
}

TEST_F(BugEntityTest, ChangeSetEventsDropTheChangeFlagAndEventEightIsConsumed) {
  CComPtr<IBug2> bug = Stored({{"BG_SUMMARY", "old"}, {"BG_HAS_CHANGE", "N"}});
  ASSERT_TRUE(bug);
  // Starts with the opposite of the expected value, so the check below fails if the call leaves it
  // untouched.
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(bug->get_HasChange(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_FALSE);
  // Remembers how many fetches were made so far, so that the last check can tell a new request
  // from one already counted.
  const size_t before = Requests("GetBugValue").size();
  CKxBaseBug& data = Data(bug);
  EXPECT_EQ(data.IsFieldLoaded(CBstr(u"BG_HAS_CHANGE")), true);

  CNotifyPayload consumed{8, CBstr(u"x")};
  CRemApiLinkXPtr link = ServerLink();
  EXPECT_EQ(data.OnNotify(consumed, &link), S_OK);
  // Event 8 goes first, while the flag is still loaded. After the next event the field is gone,
  // and the check could no longer show that event 8 left it alone.
  EXPECT_TRUE(data.IsFieldLoaded(CBstr(u"BG_HAS_CHANGE"))) << "event 8 changes nothing";

  CNotifyPayload added{1, CBstr(u"15")};
  EXPECT_GE(data.OnNotify(added, &link), 0);
  EXPECT_FALSE(data.IsFieldLoaded(CBstr(u"BG_HAS_CHANGE")));
  // The handler now answers "Y" where the loaded record said "N", so a true flag can only come
  // from a new fetch and not from the old value.
  const kxtest::WireAnswer changed = Records({{12, {{"BG_HAS_CHANGE", "Y"}}}});
  Server().SetCallHandler("GetBugValue", [changed](const kxtest::ServerCall&) { return changed; });
  ASSERT_EQ(bug->get_HasChange(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_GT(Requests("GetBugValue").size(), before) << "the next read fetches it";
}

TEST_F(BugEntityTest, TheBugLinkFactoryIsMadeOnceAndTheOtherLinkFactoryIsAnotherOne) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<ILinkable> links;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&links)), S_OK);
  CComPtr<IDispatch> first, second, others;
  ASSERT_EQ(links->get_BugLinkFactory(&first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(links->get_BugLinkFactory(&second), S_OK);
  // Compares COM identity, that is, the IUnknown of both sides, because two interface pointers to
  // one object need not be equal as addresses.
  EXPECT_TRUE(CComPtr<IUnknown>(first).IsEqualObject(second)) << "one object";
  ASSERT_EQ(links->get_LinkFactory(&others), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(others));
  EXPECT_EQ(links->get_BugLinkFactory(nullptr), E_POINTER);
  EXPECT_EQ(links->get_LinkFactory(nullptr), E_POINTER);

  // Their lists are the defect's links: SOURCE_ID 12, SOURCE_TYPE BUG and the target type.
  const struct {
    // A borrowed pointer without its own reference; first and others keep the factories alive for
    // the whole loop.
    IDispatch* factory;
    const char* target;
  } cases[] = {{first, "BUG"}, {others, "OTHERS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Server().Enqueue("GetLinkValue", kxtest::TextAnswer(""));
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(c.factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> fetches = Requests("GetLinkValue");
    ASSERT_FALSE(fetches.empty());
    // Requests returns all the calls made so far, so in the second round the list still holds the
    // request of the first. The last entry belongs to the factory under test.
    const FieldItems& fetch = fetches.back();
    EXPECT_EQ(ValueOf(fetch, "SOURCE_ID"), "12");
    EXPECT_EQ(ValueOf(fetch, "SOURCE_TYPE"), "BUG");
    EXPECT_EQ(ValueOf(fetch, "TARGET_TYPE"), c.target);
  }
  // The data object's slot gives the cached other-link factory.
  CComPtr<IDispatch> cached;
  // Asked on the data object and not through ILinkable, yet it must return the same factory that
  // the interface gave out, so both ways share one cached object.
  ASSERT_EQ(Data(bug).get_LinkFactory(&cached), S_OK);
  EXPECT_TRUE(CComPtr<IUnknown>(cached).IsEqualObject(others));
}

TEST_F(BugEntityTest, TheBugLinkFactoryIsBoundToTheDefectsKeyWithItsSuffix) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<ILinkable> links;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&links)), S_OK);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(links->get_BugLinkFactory(&factory), S_OK);
  CComPtr<IKxFactoryLinkBinding> binding;
  ASSERT_EQ(factory->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
  // The cast has no check at run time. It relies on the object behind this interface being a
  // CBaseFactory, so another class that implements the binding interface would make the next lines
  // invalid.
  const CBaseFactory& part = *static_cast<CBaseFactory*>(binding.p);
  // The expected text is built from the defect's own key, so the test depends only on the suffix
  // and not on how a key is written.
  const std::u16string expected = std::u16string(Data(bug).GetObjectKey().GetString()) + u"~~BUG2BUGLINK";
  EXPECT_EQ(std::u16string(part.OwnerKey().id.GetString()), expected);
}

TEST_F(BugEntityTest, SimilarDefectsCheckTheRatioAndListTheReplyWithItsRatios) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  // The two values lie just outside 0 to 100, one on each side. The limits themselves are not
  // tried here.
  for (LONG ratio : {101, -1}) {
    CComPtr<IList> list;
    EXPECT_EQ(bug->FindSimilarBugs(_variant_t(ratio), &list), E_INVALIDARG) << ratio;
    EXPECT_FALSE(list);
  }
  EXPECT_EQ(bug->FindSimilarBugs(_variant_t(LONG{50}), nullptr), E_POINTER);
  // Checked before any valid search, so it shows that the bad ratios and the null pointer were
  // refused without asking the server.
  EXPECT_EQ(Server().CallCount("GetSimilarBugsById"), 0u);

  // The reply includes defect 12, the one being compared, and is expected to come back complete
  // and in the server's order: 12 with 90, then 7 with 80.
  const std::string reply = kxtest::WriteFieldRecord({{"BG_BUG_ID", "12"}, {"Ratio", "90"}}) +
                            kxtest::WriteFieldRecord({{"BG_BUG_ID", "7"}, {"Ratio", "80"}});
  Server().Enqueue("GetSimilarBugsById", kxtest::TextAnswer(reply));
  CComPtr<IList> list;
  ASSERT_EQ(bug->FindSimilarBugs(_variant_t(LONG{60}), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  const std::vector<std::string> arguments = Arguments("GetSimilarBugsById");
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "12");
  EXPECT_EQ(arguments[1], "60");
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<IFactoryList> ratios;
  // The ratios are not on IList; they are read through a second interface of the same list object,
  // using the same item index.
  ASSERT_EQ(list->QueryInterface(KxIidOf<IFactoryList>(), reinterpret_cast<void**>(&ratios)), S_OK);
  const LONG expectedIds[] = {12, 7};
  const LONG expectedRatios[] = {90, 80};
  // List items count from 1 and the arrays from 0, so item 1 is compared with expectedIds[0],
  // which is 12, and expectedRatios[0], which is 90.
  for (LONG i = 1; i <= 2; ++i) {
    LONG ratio = 0;
    ASSERT_EQ(ratios->get_Ratio(i, &ratio), S_OK);
    EXPECT_EQ(ratio, expectedRatios[i - 1]);
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<IBaseField> entity;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)), S_OK);
    _variant_t id;
    ASSERT_EQ(entity->get_ID(&id), S_OK);
    EXPECT_EQ(id, _variant_t(expectedIds[i - 1]));
  }

  // A record without BG_BUG_ID cannot be tied to a defect. The same ratio of 60 was accepted
  // above, so the error comes from the reply and not from the argument.
  Server().Enqueue("GetSimilarBugsById", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"Ratio", "90"}})));
  CComPtr<IList> broken;
  EXPECT_EQ(bug->FindSimilarBugs(_variant_t(LONG{60}), &broken), static_cast<HRESULT>(0x800403F3u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid key value.");
}

TEST_F(BugEntityTest, ANewDefectHasNoSimilarDefects) {
  CComPtr<IBug2> bug = NewDefect();
  ASSERT_TRUE(bug);
  CComPtr<IList> list;
  // Success comes with an empty list pointer here, so a caller has to test the pointer as well as
  // the result before using the list.
  EXPECT_EQ(bug->FindSimilarBugs(_variant_t(LONG{50}), &list), S_OK);
  EXPECT_FALSE(list);
  EXPECT_EQ(Server().CallCount("GetSimilarBugsById"), 0u);
}

// The change sets' list itself is the change factory's (change_factory_test.cpp).
TEST_F(BugEntityTest, ChangeLinksNeedsItsOut) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  // The null pointer is refused before the change sets are asked for, which the zero count of
  // GetChangeValue calls below confirms.
  EXPECT_EQ(bug->get_ChangeLinks(nullptr), E_POINTER);
  EXPECT_EQ(Server().CallCount("GetChangeValue"), 0u);
}

}  // namespace
