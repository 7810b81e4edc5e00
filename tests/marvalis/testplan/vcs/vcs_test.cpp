// The version control of a test (CVCS) over the version-control fixture: the test's VCS getter,
// the state read from TEST_VCS_INFO, the checks that fail before anything is sent, the requests
// and their booleans, the cached versions record, the error mapping, and the reply's after-steps
// (data cache, event 19, the refused deletion filter).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/string_text.h"
#include "testplan/vcs/vcs.h"
#include "vcs_fixture.h"

namespace plantest {
namespace {

// Drives CVCS through the COM interface of a stored test, with the server's answers scripted by
// request name. VcsInfo composes the TEST_VCS_INFO record that VcsOf stores with a test before
// asking it for get_VCS, so each case starts from a chosen lock, holder and version. Some tests
// then call a member and compare its result with the fields that were sent. Others hand
// UpdateFromReply a nested record and look at the state, the cache, the notices or the returned
// code. The fixture keeps the latest test in test_, which has to be released before the base
// fixture is torn down.
std::string VcsInfo(const std::string& locked, const std::string& holder, const std::string& version,
                    const std::string& checkedOut = "NO") {
  return kxtest::WriteFieldRecord({{"ISLOCKED", locked},
                                   {"VC_USER_NAME", holder},
                                   {"VC_VERSION_NUMBER", version},
                                   {"ISCHECKEDOUT", checkedOut},
                                   {"EXISTINVCS", "YES"}});
}

class VcsTest : public VersionObjectsTest {
 protected:
  void TearDown() override {
    test_ = nullptr;  // before the link goes
    VersionObjectsTest::TearDown();
  }
  // Answers one test with the given record, fetches it and returns its version control object.
  // Each call replaces test_, so test_ belongs to the latest call; a null result means that the
  // test or its object could not be had, and callers assert on it.
  CComPtr<IVCS2> VcsOf(const std::string& info, const char* type = "MANUAL", LONG id = 12) {
    AnswerTests({{id, {{"TS_NAME", "Login"}, {"TS_TYPE", type}, {"TEST_VCS_INFO", info}}}});
    test_ = Test(id);
    if (!test_) return nullptr;
    CComPtr<IDispatch> made;
    EXPECT_EQ(test_->get_VCS(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IVCS2> vcs;
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IVCS2>(), reinterpret_cast<void**>(&vcs)), S_OK);
    }
    return vcs;
  }
  // Gives access to UpdateFromReply, which the tests call on the class itself. The cast is
  // unchecked, so vcs must be non-null and made by CVCS.
  CVCS& Object(IVCS2* vcs) { return *static_cast<CVCS*>(vcs); }
  // Takes a pointer to an IVCS string getter and applies it through the derived IVCS2 interface,
  // so that one helper serves LockedBy, Version and CurrentVersion.
  std::u16string Text(HRESULT (IVCS::*get)(BSTR*), IVCS2* vcs) {
    CComBSTR text;
    EXPECT_EQ((vcs->*get)(&text), S_OK);
    return kxtest::Text(text);
  }
  CComPtr<ITest3> test_;
};

// In the two cases without an object, a record that says EXISTINVCS no and a view of a stored
// version, the getter succeeds with a null pointer instead of failing.
TEST_F(VcsTest, TheTestsVcsFollowsTheProjectTheRecordAndAStoredVersion) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("YES", "bob", "4"));
  ASSERT_TRUE(vcs);
  VARIANT_BOOL locked = VARIANT_FALSE;
  EXPECT_EQ(vcs->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(Text(&IVCS::get_LockedBy, vcs), u"bob");
  EXPECT_EQ(Text(&IVCS::get_Version, vcs), u"4");

  AnswerTests({{13, {{"TS_NAME", "Out"}, {"TEST_VCS_INFO", kxtest::WriteFieldRecord({{"EXISTINVCS", "no"}})}}}});
  CComPtr<ITest3> outside = Test(13);
  ASSERT_TRUE(outside);
  // The value is a marker that is never dereferenced: it proves that the getter writes null
  // instead of leaving the pointer alone. A raw pointer is needed, because a smart pointer would
  // try to release the marker.
  IDispatch* none = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(outside->get_VCS(&none), S_OK);
  EXPECT_EQ(none, nullptr) << "a test the version control does not hold";

  // From here on test_ shows version 2, so the object taken from it above can no longer be asked
  // for again.
  ViewAsVersion(test_, 2);
  EXPECT_EQ(test_->get_VCS(nullptr), E_POINTER) << "a stored version checks its out pointer first";
  IDispatch* stored = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(test_->get_VCS(&stored), S_OK);
  EXPECT_EQ(stored, nullptr);
}

// Derives straight from TestPlanTest, so the session item, the columns and the makers that
// VersionObjectsTest adds are absent.
class VcsWithoutVersionControlTest : public TestPlanTest {};

TEST_F(VcsWithoutVersionControlTest, AProjectWithoutVersionControlHasNoVcs) {
  AnswerTests({{12, {{"TS_NAME", "Login"}}}});
  CComPtr<ITest3> test = Test(12);
  ASSERT_TRUE(test);
  CComPtr<IDispatch> vcs;
  // Here the missing object is an error with its own text, unlike the null with S_OK that a test
  // outside version control gives.
  EXPECT_EQ(test->get_VCS(&vcs), static_cast<HRESULT>(0x800403EAu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not under version control can'not get VCS object");
  EXPECT_EQ(vcs, nullptr);
}

TEST_F(VcsTest, AnEmptyVersionIsOneAndTheViewedVersionIsTheVersionNumber) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", ""));
  ASSERT_TRUE(vcs);
  EXPECT_EQ(Text(&IVCS::get_Version, vcs), u"1");
  CComBSTR viewed;
  // The argument does not choose the answer: the same x gives 1 here and 7 below, each time the
  // number in the test's own record.
  EXPECT_EQ(vcs->ViewVersion(CComBSTR(u"x"), &viewed), S_OK);
  EXPECT_EQ(kxtest::Text(viewed), u"1") << "the viewed version follows the version number";
  EXPECT_EQ(vcs->get_Version(nullptr), E_POINTER);

  // Another id makes this a different test, so the answer 7 does not depend on the state held for
  // test 12.
  CComPtr<IVCS2> numbered = VcsOf(VcsInfo("NO", "", "7"), "MANUAL", 15);
  ASSERT_TRUE(numbered);
  CComBSTR view;
  EXPECT_EQ(numbered->ViewVersion(CComBSTR(u"x"), &view), S_OK);
  EXPECT_EQ(kxtest::Text(view), u"7");
}

TEST_F(VcsTest, CurrentVersionOfAnEmptyReplyIsOne) {
  // The stored record says version 3, so the 1 expected for an empty reply is a default and not
  // the test's own version number.
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "3"));
  ASSERT_TRUE(vcs);
  const struct {
    const char* name;
    std::string reply;
    const char16_t* expected;
  } cases[] = {
      {"empty", kxtest::WriteFieldRecord({{"CURVERSION", ""}}), u"1"},
      {"a version", kxtest::WriteFieldRecord({{"CURVERSION", "5"}}), u"5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer is queued for each round. The second round's 5 shows that the getter asks the
    // server again and does not keep the 1 of the first round.
    Server().Enqueue("GetCurrentVersion", kxtest::TextAnswer(c.reply));
    EXPECT_EQ(Text(&IVCS::get_CurrentVersion, vcs), c.expected);
  }
  EXPECT_EQ(Requests("GetCurrentVersion").at(0),
            (FieldItems{{"OBJKEY", "12"}, {"OBJTYPE", "10"}, {"TABLE_NAME", "TEST"}}));
}

TEST_F(VcsTest, VersionsAreAskedOnceUntilTheNextStateUpdate) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "2"));
  ASSERT_TRUE(vcs);
  // The reply nests one record in another: VERSIONS holds the entries ver_0 and ver_1, whose
  // values become the items of the list.
  Server().SetCallHandler("GetVersions", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(
        kxtest::WriteFieldRecord({{"VERSIONS", kxtest::WriteFieldRecord({{"ver_0", "1"}, {"ver_1", "2"}})}}));
  });
  // An empty answer is enough for Refresh to succeed and to drop the cached versions.
  Server().SetCallHandler("RefreshVcsInfo", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  for (int i = 0; i < 2; ++i) {
    CComPtr<IList> list;
    ASSERT_EQ(vcs->get_Versions(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    _variant_t second;
    // List items count from 1 while the record's names count from 0, so item 2 is the value of
    // ver_1.
    ASSERT_EQ(list->get_Item(2, &second), S_OK);
    // The cast selects the constructor that takes a VARIANT; _variant_t also converts to several
    // other types.
    EXPECT_EQ(kxtest::Text(CBstr(static_cast<const VARIANT&>(second))), u"2");
  }
  // Both passes of the loop got their list, yet one request was sent: the second pass was served
  // from the kept record.
  EXPECT_EQ(Requests("GetVersions").size(), 1u);
  EXPECT_EQ(Requests("GetVersions")[0],
            (FieldItems{{"OBJKEY", "12"}, {"OBJTYPE", "10"}, {"TABLE_NAME", "TEST"}, {"VERSIONFILTER", "*"}}));
  // Refresh updates the state, so the next get_Versions must send again: one request from the loop
  // plus one makes two.
  ASSERT_EQ(vcs->Refresh(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IList> again;
  ASSERT_EQ(vcs->get_Versions(&again), S_OK);
  EXPECT_EQ(Requests("GetVersions").size(), 2u) << "a state update clears the cached record";
}

TEST_F(VcsTest, RefreshOfADeletedTestAnswersTheDeletedText) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "2"));
  ASSERT_TRUE(vcs);
  // This code has a text of its own: the caller gets the fixed sentence in place of the server's
  // word gone, while the code itself is passed on unchanged.
  Server().Enqueue("RefreshVcsInfo",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800429FEu), "gone")}});
  EXPECT_EQ(vcs->Refresh(), static_cast<HRESULT>(0x800429FEu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The object was deleted by another user.");
  Server().Enqueue("RefreshVcsInfo",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040419u), "Other.")}});
  EXPECT_EQ(vcs->Refresh(), static_cast<HRESULT>(0x80040419u));
  // For another code the server's text is kept, but it need only be contained in the description.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Other."), std::u16string::npos);
}

TEST_F(VcsTest, TheReplyIsCachedAndAnEmptyAttachmentRecordCleansTheTestsDataOnce) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "2"));
  ASSERT_TRUE(vcs);
  const CExtensibleID* own = Data(test_).Ids().ExtensibleId();
  ASSERT_NE(own, nullptr);
  // The listener must exist before the reply is handled, or the notice would go unheard. It
  // listens under the full text of the test's id.
  KindListener owner(ServerLink(), 0x8000, own->ToString().GetString());
  // The record has three levels: the reply's FIELDS holds the test's fields, and TEST_VCS_INFO
  // among them holds the new state.
  const std::string fields = kxtest::WriteFieldRecord(
      {{"TS_NAME", "Renamed"}, {"TEST_VCS_INFO", VcsInfo("YES", "ann", "6")}});
  ASSERT_EQ(Object(vcs).UpdateFromReply(CBstr(KxFromUtf8(kxtest::WriteFieldRecord(
                                                              {{"FIELDS", fields}, {"ATTACH_FIELDS", ""}}))
                                                    .c_str()),
                                        false, false),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The reply's fields are cached under the test's own id text. The search is for a part of the
  // text, since the cached value is a whole record.
  EXPECT_NE(Cached(own->ToString()).find(u"Renamed"), std::u16string::npos);
  EXPECT_EQ(owner.Heard(), std::vector<std::u16string>{u"19 CleanData"});
  // The object starts with no holder and version 2. Reading ann and 6 from the same object shows
  // that the reply replaced its state without a new get_VCS.
  EXPECT_EQ(Text(&IVCS::get_LockedBy, vcs), u"ann");
  EXPECT_EQ(Text(&IVCS::get_Version, vcs), u"6");
}

TEST_F(VcsTest, AttachmentsOfOneOwnerNotifyOnceAndAreCachedUnderTheirIds) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "2"));
  ASSERT_TRUE(vcs);
  // Here the key is the owner's plain number, 12, the middle part of the attachment ids below, and
  // not the full id text used for the test's own notice.
  KindListener owner(ServerLink(), 0x8000, u"12");
  const std::string first = kxtest::WriteFieldRecord({{"CR_REFERENCE", "a.txt"}});
  const std::string second = kxtest::WriteFieldRecord({{"CR_REFERENCE", "b.txt"}});
  // ID and FIELDS repeat in pairs, so their order matters: each FIELDS belongs to the ID before
  // it. The last id ends in a word instead of a number, and the call must still succeed with such
  // an entry in the reply.
  const std::string attachments = kxtest::WriteFieldRecord({{"ID", "TEST~12~31"},
                                                            {"FIELDS", first},
                                                            {"ID", "TEST~12~32"},
                                                            {"FIELDS", second},
                                                            {"ID", "TEST~12~none"},
                                                            {"FIELDS", second}});
  const std::string reply = kxtest::WriteFieldRecord({{"FIELDS", kxtest::WriteFieldRecord({{"TS_NAME", "x"}})},
                                                      {"ATTACH_FIELDS", attachments}});
  ASSERT_EQ(Object(vcs).UpdateFromReply(CBstr(KxFromUtf8(reply).c_str()), false, false), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(owner.Heard().size(), 1u) << "one owner table: one notice";
  const CExtensibleID* own = Data(test_).Ids().ExtensibleId();
  ASSERT_NE(own, nullptr);
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  const struct {
    LONG id;
    const char16_t* reference;
  } cached[] = {{31, u"a.txt"}, {32, u"b.txt"}};
  // The last part of the id becomes the key in CROS_REF: TEST~12~31 is cached as id 31 in the
  // test's domain and project, and its record holds a.txt.
  for (const auto& c : cached) {
    CExtensibleID key(own->GetDomain(), own->GetProject(), c.id, u"CROS_REF");
    CBstr text;
    project->GetCachedData(CBstr(u"CROS_REF"), key.ToString(), text);
    EXPECT_NE(kxtest::Text(text).find(c.reference), std::u16string::npos) << c.id;
  }
}

// The outcome depends on more than the filter. With type QUICKTEST_TEST and SINGLE_VER N, the
// filter ..\*.txt ends in 0x800403EA; the same filter with SINGLE_VER Y ends in S_OK.
TEST_F(VcsTest, AFilterReachingBeyondTheTestsFolderDeletesNothingAndFails) {
  const struct {
    const char* name;
    LONG id;
    const char* type;
    std::string filter;
    std::string single;
    HRESULT expected;
  } cases[] = {
      {"a parent folder", 21, "QUICKTEST_TEST", "..\\*.txt", "N", static_cast<HRESULT>(0x800403EAu)},
      {"an absolute path", 22, "QUICKTEST_TEST", "C:\\*.txt", "N", static_cast<HRESULT>(0x800403EAu)},
      {"a share", 23, "QUICKTEST_TEST", "\\\\srv\\x\\*", "N", static_cast<HRESULT>(0x800403EAu)},
      {"a single-version test", 24, "QUICKTEST_TEST", "..\\*.txt", "Y", S_OK},
      {"a manual test", 25, "MANUAL", "*.tmp", "N", S_OK},
  };
  // Each row has its own test id, so its result does not depend on the state an earlier row left
  // behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "2"), c.type, c.id);
    ASSERT_TRUE(vcs);
    // SINGLE_VER arrives inside the state of the reply itself; the record given to VcsOf does not
    // carry it.
    const std::string state = kxtest::WriteFieldRecord({{"SINGLE_VER", c.single}, {"VC_VERSION_NUMBER", "3"}});
    const std::string reply = kxtest::WriteFieldRecord(
        {{"FIELDS", kxtest::WriteFieldRecord({{"TEST_VCS_INFO", state}})}, {"ATTACH_FIELDS", ""}, {"DELETE_FILTER", c.filter}});
    EXPECT_EQ(Object(vcs).UpdateFromReply(CBstr(KxFromUtf8(reply).c_str()), true, false), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can't delete old test files. Test may be open in testing tool.");
    }
  }
}

// Wildcards alone keep a pattern plain. Either slash, a drive colon and the parent name each make
// it fail: C:*.txt has no slash but still names a drive, and .. fails without any separator.
TEST_F(VcsTest, OnlyPlainPatternsArePlainFilePatterns) {
  const struct {
    const char16_t* filter;
    bool plain;
  } cases[] = {{u"*.tmp", true},        {u"a?.txt", true},   {u"..\\*.txt", false}, {u"sub\\*.txt", false},
               {u"sub/*.txt", false},   {u"C:*.txt", false}, {u"\\\\srv\\s", false}, {u"..", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Global::IsPlainFilePattern(CBstr(c.filter)), c.plain) << KxToUtf8(c.filter);
  }
}

TEST_F(VcsTest, VersionItemsReadTheirRecordAndAnAbsentCheckOutIsEmpty) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("NO", "", "3"));
  ASSERT_TRUE(vcs);
  // DATE and TIME come as separate fields, and the empty BASELINES_IDS must still give a list
  // object.
  Server().Enqueue("GetCheckoutOrVersionInfo",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord(
                       {{"version", "3"}, {"desc", "fix"}, {"DATE", "2024-03-05"}, {"TIME", "10:20:30"},
                        {"owner", "ann"}, {"BASELINES_IDS", ""}})));
  CComPtr<IDispatch> made;
  ASSERT_EQ(vcs->get_VersionInfo(CComBSTR(u"3"), &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IVersionItem2> item;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IVersionItem2>(), reinterpret_cast<void**>(&item)), S_OK);
  CComBSTR text;
  EXPECT_EQ(item->get_Comments(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"fix");
  // The address of a CComBSTR that still holds a string must not be passed as an out pointer,
  // since the old string would be overwritten and leaked.
  text.Empty();
  EXPECT_EQ(item->get_User(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"ann");
  _variant_t when;
  EXPECT_EQ(item->get_DateEx(&when), S_OK);
  ASSERT_EQ(when.vt, VT_DATE);
  // The time is 37230 of the day's 86400 seconds, so the value is about 45356.4309. The tolerance
  // of 1e-6 days is under a tenth of a second.
  EXPECT_NEAR(when.date, kCheckInMoment, 1e-6);
  CComPtr<IList> baselines;
  ASSERT_EQ(item->get_Baselines(&baselines), S_OK);
  ASSERT_TRUE(baselines) << "an empty list, not a missing one";
  // Starts at -1 so that the expected 0 has to be written by get_Count.
  LONG count = -1;
  EXPECT_EQ(baselines->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Requests("GetCheckoutOrVersionInfo").at(0),
            (FieldItems{{"OBJKEY", "12"}, {"INFOTYPE", "VERSION"}, {"VERSION", "3"}, {"OBJTYPE", "10"},
                        {"TABLE_NAME", "TEST"}}));

  // The check-out answer sits one level deeper, under CHECKOUTINFO. INFOEXIST NO outweighs the
  // owner bob that is still in the record, so the user reads as empty.
  Server().Enqueue("GetCheckoutOrVersionInfo",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord(
                       {{"CHECKOUTINFO", kxtest::WriteFieldRecord({{"INFOEXIST", "NO"}, {"owner", "bob"}})}})));
  CComPtr<IDispatch> checkout;
  ASSERT_EQ(vcs->get_CheckoutInfo(&checkout), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IVersionItem2> info;
  ASSERT_EQ(checkout->QueryInterface(KxIidOf<IVersionItem2>(), reinterpret_cast<void**>(&info)), S_OK);
  CComBSTR user;
  EXPECT_EQ(info->get_User(&user), S_OK);
  EXPECT_EQ(kxtest::Text(user), u"") << "nothing is checked out";
  CComPtr<IList> none;
  ASSERT_EQ(info->get_Baselines(&none), S_OK);
  ASSERT_TRUE(none);
  // Both members send the same request name, and INFOTYPE tells them apart: VERSION in the first
  // request, CHECKOUT in this one.
  EXPECT_EQ(ValueOf(Requests("GetCheckoutOrVersionInfo").at(1), "INFOTYPE"), "CHECKOUT");
}

// The fixture's user may change no field of TEST: every member that needs the edit permission
// fails with 1300 before anything is sent.
TEST_F(VcsTest, WithoutAPermittedFieldTheChangesFailBeforeAnythingIsSent) {
  CComPtr<IVCS2> vcs = VcsOf(VcsInfo("YES", "bob", "2"));
  ASSERT_TRUE(vcs);
  // The last column names the server request to count, which can differ from the member called:
  // CheckInEx is counted under CheckIn.
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    const char* function;
  } cases[] = {
      {"CheckOut", [&] { return vcs->CheckOut(CComBSTR(u"v"), CComBSTR(u"c"), VARIANT_TRUE, VARIANT_FALSE, 0); },
       "CheckOut"},
      {"CheckIn", [&] { return vcs->CheckIn(CComBSTR(u"3"), CComBSTR(u"c"), VARIANT_FALSE, VARIANT_FALSE); }, "CheckIn"},
      {"CheckInEx",
       [&] { return vcs->CheckInEx(CComBSTR(u"3"), CComBSTR(u"c"), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0); },
       "CheckIn"},
      {"CheckInAndOverrideLastVersion", [&] { return vcs->CheckInAndOverrideLastVersion(CComBSTR(u"c")); },
       "CheckInAndOverrideLastVersion"},
      {"SetCurrentVersion", [&] { return vcs->SetCurrentVersion(CComBSTR(u"2")); }, "SetCurrentVersion"},
      {"LockVcsObject", [&] { return vcs->LockVcsObject(); }, "LockVcsObject"},
      {"UndoCheckout", [&] { return vcs->UndoCheckout(VARIANT_FALSE); }, "UndoCheckout"},
      {"ClearView", [&] { return vcs->ClearView(CComBSTR(u"2")); }, "ClearView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x514 is 1300 in decimal, carried in the low word of the code.
    EXPECT_EQ(c.call(), static_cast<HRESULT>(0x80040514u));  // 1300
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to get customization object.");
    EXPECT_EQ(Server().CallCount(c.function), 0u);
  }
  // No row counts this request name, so it is checked apart from the table.
  EXPECT_EQ(Server().CallCount("ForceUndoCheckout"), 0u);
}

}  // namespace
}  // namespace plantest
