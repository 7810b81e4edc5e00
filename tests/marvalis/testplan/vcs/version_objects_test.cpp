// The version objects of a versioned entity over the test-plan fixture's project, here under
// version control: the version data's columns read through the entity's fields (its prefix, the
// date and time joined, the exact status, a view of an older version), and the version control's
// requests, its cache writes under the versioned and the plain key, its list of versions and the
// undo that another user's check-out refuses without the force right.
#include <gtest/gtest.h>

#include <string>

#include "framework_entity_services.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"
#include "testplan/vcs/version_control.h"
#include "vcs_fixture.h"

namespace plantest {
namespace {

// Reads version data and drives version control for a stored test through their COM interfaces.
// The data tests store chosen columns, take the object from the entity and compare each getter;
// swapping the entity's id afterwards changes what the same object answers. The control tests
// script the server first, call a member and then compare the sent fields, the returned code or
// the cached records. The prefix passed to ControlOf must match the columns in the replies,
// because the control finds the version number by it.
TEST_F(VersionObjectsTest, TheVersionDataReadsThePrefixedColumnsOfTheEntity) {
  CComPtr<ITest3> test = Stored({{"TS_VC_VERSION_NUMBER", "3"},
                                 {"TS_VC_STATUS", "Checked_Out"},
                                 {"TS_VC_CHECKIN_DATE", "2024-03-05 00:00:00"},
                                 {"TS_VC_CHECKIN_TIME", "10:20:30"},
                                 {"TS_VC_CHECKIN_COMMENTS", "in"},
                                 {"TS_VC_CHECKOUT_COMMENTS", "out"},
                                 {"TS_VC_CHECKIN_USER_NAME", "ann"},
                                 {"TS_VC_CHECKOUT_USER_NAME", "bob"}});
  ASSERT_TRUE(test);
  CComPtr<IVersionData> data = VersionDataOf(test);
  ASSERT_TRUE(data);
  LONG number = 0;
  EXPECT_EQ(data->get_VersionNumber(&number), S_OK);
  EXPECT_EQ(number, 3);
  _variant_t date;
  EXPECT_EQ(data->get_CheckInDate(&date), S_OK);
  ASSERT_EQ(date.vt, VT_DATE) << "the date's own time part is dropped, the time column joined";
  EXPECT_NEAR(date.date, kCheckInMoment, 1e-6);
  _variant_t none;
  EXPECT_EQ(data->get_CheckOutDate(&none), S_OK);
  EXPECT_EQ(none.vt, VT_EMPTY) << "blank date and time";
  const struct {
    const char* name;
    HRESULT (IVersionData::*get)(BSTR*);
    const char16_t* value;
  } texts[] = {
      {"CheckInComment", &IVersionData::get_CheckInComment, u"in"},
      {"CheckOutComment", &IVersionData::get_CheckOutComment, u"out"},
      {"CheckedInBy", &IVersionData::get_CheckedInBy, u"ann"},
      {"CheckedOutBy", &IVersionData::get_CheckedOutBy, u"bob"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.name);
    CComBSTR text;
    EXPECT_EQ(((*data).*c.get)(&text), S_OK);
    EXPECT_EQ(kxtest::Text(text), c.value);
    EXPECT_EQ(((*data).*c.get)(nullptr), E_POINTER);
  }
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(data->get_IsCheckedOut(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(data->get_IsCurrent(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE) << "the entity shows its current version";
  EXPECT_EQ(data->get_VersionNumber(nullptr), E_POINTER);
  EXPECT_EQ(data->get_CheckInDate(nullptr), E_POINTER);
  EXPECT_EQ(data->get_IsCheckedOut(nullptr), E_POINTER);
}

TEST_F(VersionObjectsTest, OnlyTheExactStatusIsCheckedOutAndAViewOfAnOlderVersionIsNotCurrent) {
  CComPtr<ITest3> test = Stored({{"TS_VC_STATUS", "checked_out"}});
  ASSERT_TRUE(test);
  CComPtr<IVersionData> data = VersionDataOf(test);
  ASSERT_TRUE(data);
  // Starts as true so that the expected false has to be written by the getter.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(data->get_IsCheckedOut(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE) << "the case of the letters counts";
  // The data object was made before the id is swapped, and it still reports the change, so it
  // looks at the entity's id at the time of the call.
  ViewAsVersion(test, 2);
  EXPECT_EQ(data->get_IsCurrent(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // The getters tested above return E_POINTER for a null out pointer; this one succeeds.
  EXPECT_EQ(data->get_IsCurrent(nullptr), S_OK) << "IsCurrent writes nothing through a null out";
}

TEST_F(VersionObjectsTest, LateBoundIsCurrentIsDispatchIdNine) {
  CComPtr<ITest3> test = Stored({});
  ASSERT_TRUE(test);
  CComPtr<IVersionData> data = VersionDataOf(test);
  ASSERT_TRUE(data);
  const struct {
    const char16_t* name;
    DISPID id;
  } members[] = {{u"VersionNumber", 1}, {u"CheckInDate", 2}, {u"CheckedOutBy", 7}, {u"IsCheckedOut", 8},
                 {u"IsCurrent", 9}};
  // Late-bound callers may keep a dispatch id and call Invoke with it directly, so these numbers
  // are part of the interface and must stay the same when members are added or moved.
  for (const auto& m : members) {
    SCOPED_TRACE(KxToUtf8(m.name));
    // GetIDsOfNames takes pointers to non-const text, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
    DISPID id = 0;
    ASSERT_EQ(data->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, m.id);
  }
  // A property get takes no arguments, so the parameter block is empty.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  _variant_t current;
  ASSERT_EQ(data->Invoke(9, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &current, nullptr, nullptr), S_OK);
  EXPECT_EQ(current.vt, VT_BOOL);
  EXPECT_EQ(current.boolVal, VARIANT_TRUE);
}

TEST_F(VersionObjectsTest, CheckOutSendsTheVersionOfAViewedVersionAndCachesTheReplyUnderBothKeys) {
  CComPtr<ITest3> test = Stored({});
  ASSERT_TRUE(test);
  // The version column carries the prefix RQ, the one given to ControlOf below, although the table
  // is TEST. The 5 found under it becomes the version in the versioned cache key.
  const std::string fields = kxtest::WriteFieldRecord({{"RQ_VC_VERSION_NUMBER", "5"}, {"TS_NAME", "Renamed"}});
  // The reply's fields are captured by value, so the handler holds its own copy whenever it is
  // called; it answers both check-outs of this test.
  Server().SetCallHandler("CheckOut", [fields](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "12"}, {"FIELDS", fields}}));
  });
  CComPtr<IVersionControl> control = ControlOf(u"RQ");
  ASSERT_TRUE(control);
  ASSERT_EQ(control->CheckOut(CComBSTR(u"c")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Requests("CheckOut").size(), 1u);
  // The entity shows its current version here, and the request says so with VERSION -1.
  EXPECT_EQ(Requests("CheckOut")[0],
            (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "12"}, {"VERSION", "-1"}, {"COMMENTS", "c"}}));

  const CExtensibleID* own = Data(test).Ids().ExtensibleId();
  ASSERT_NE(own, nullptr);
  // The two keys differ only in the version: same domain, project, id and table, with version 5 in
  // the first. One reply has to be found under both.
  const CVersionedID versioned(own->GetDomain(), own->GetProject(), 12, u"TEST", 5);
  const CExtensibleID plain(own->GetDomain(), own->GetProject(), 12, u"TEST");
  EXPECT_NE(Cached(versioned.ToString()).find(u"Renamed"), std::u16string::npos) << "under the versioned key";
  EXPECT_NE(Cached(plain.ToString()).find(u"Renamed"), std::u16string::npos) << "under the plain key";

  // The control made next fetches entity 12 from the factory again. The 4 it sends shows that it
  // sees the id swapped through test.
  ViewAsVersion(test, 4);
  ASSERT_EQ(ControlOf(u"RQ")->CheckOut(nullptr), S_OK);
  ASSERT_EQ(Requests("CheckOut").size(), 2u);
  EXPECT_EQ(ValueOf(Requests("CheckOut")[1], "VERSION"), "4") << "a view of version 4 checks that version out";
  // The null comment passed to CheckOut is sent as an empty field and is not left out of the
  // request.
  EXPECT_EQ(ValueOf(Requests("CheckOut")[1], "COMMENTS"), "");
}

TEST_F(VersionObjectsTest, TheOtherRequestsNameTheTableAndTheIdAndAServerErrorKeepsItsCode) {
  // The returned pointer is released at once; the call is needed so that the server can answer
  // test 12 when ControlOf asks for it.
  ASSERT_TRUE(Stored({}));
  CComPtr<IVersionControl> control = ControlOf(u"TS");
  ASSERT_TRUE(control);
  Server().SetCallHandler("CheckIn", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  Server().SetCallHandler("CheckInAndOverrideLastVersion",
                          [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  Server().SetCallHandler("VersionsRelationsToBaselines",
                          [](const kxtest::ServerCall&) { return kxtest::TextAnswer("v1:b7"); });
  // Unlike CheckOut, this request carries no VERSION field, and the empty answer counts as
  // success.
  ASSERT_EQ(control->CheckIn(CComBSTR(u"in")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Requests("CheckIn").at(0), (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "12"}, {"COMMENTS", "in"}}));
  ASSERT_EQ(control->CheckInAndOverrideLastVersion(CComBSTR(u"again")), S_OK);
  EXPECT_EQ(Requests("CheckInAndOverrideLastVersion").at(0),
            (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "12"}, {"COMMENTS", "again"}}));
  CComBSTR relations;
  ASSERT_EQ(control->get_VersionsRelationsToBaselines(&relations), S_OK);
  EXPECT_EQ(kxtest::Text(relations), u"v1:b7") << "passed through unread";
  EXPECT_EQ(Requests("VersionsRelationsToBaselines").at(0), (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "12"}}));

  // The queued answer is used ahead of the handler set for CheckIn above, so only this next call
  // fails.
  Server().Enqueue("CheckIn", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040419u), "Locked.")}});
  // The server's code reaches the caller unchanged, and its text is part of the description.
  EXPECT_EQ(control->CheckIn(nullptr), static_cast<HRESULT>(0x80040419u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Locked."), std::u16string::npos);
}

TEST_F(VersionObjectsTest, UndoOfAnotherUsersCheckOutWithoutTheForceRightSendsNothing) {
  // The session user's name is taken from the fixture, so the second row's holder matches whatever
  // that name is.
  const std::string user = KxToUtf8(UserName());
  const struct {
    const char* name;
    LONG id;
    std::string holder;
    HRESULT expected;
    // A running total and not a count for the row, since the recorded requests add up over the
    // loop: 0 after the refused undo, 1 after the permitted one.
    size_t sent;
  } cases[] = {
      {"another user's", 12, "bob", static_cast<HRESULT>(0x800403EAu), 0},
      {"the session user's", 14, user, S_OK, 1},
  };
  Server().SetCallHandler("UndoCheckout", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The holder is stored before the control is made, because the undo compares the check-out
    // user of the entity with the session user.
    ASSERT_TRUE(Stored({{"TS_VC_CHECKOUT_USER_NAME", c.holder}}, c.id));
    CComPtr<IVersionControl> control = ControlOf(u"TS", c.id);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->UndoCheckout(), c.expected) << KxToUtf8(kxtest::TakeErrorDescription());
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can't undo object that is checked out by other user");
    }
    EXPECT_EQ(Requests("UndoCheckout").size(), c.sent);
  }
  ASSERT_EQ(Requests("UndoCheckout").size(), 1u);
  // The single request names test 14, so nothing was sent for test 12.
  EXPECT_EQ(Requests("UndoCheckout")[0], (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "14"}}));
}

TEST_F(VersionObjectsTest, VersionsSkipRecordsWithoutIdOrFieldsAndListTheVersionsObjects) {
  ASSERT_TRUE(Stored({}));
  // Three records follow one another in the reply: the first is complete, the second has no ID and
  // the third has an empty FIELDS. Only the first can become a list item, hence the count of 1.
  const std::string reply =
      kxtest::WriteFieldRecord({{"ID", "12"}, {"FIELDS", kxtest::WriteFieldRecord({{"TS_VC_VERSION_NUMBER", "2"},
                                                                                   {"TS_NAME", "Second"}})}}) +
      kxtest::WriteFieldRecord({{"FIELDS", kxtest::WriteFieldRecord({{"TS_VC_VERSION_NUMBER", "3"}})}}) +
      kxtest::WriteFieldRecord({{"ID", "12"}, {"FIELDS", ""}});
  Server().SetCallHandler("GetVersions", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
  CComPtr<IVersionControl> control = ControlOf(u"TS");
  ASSERT_TRUE(control);
  CComPtr<IList> list;
  ASSERT_EQ(control->get_Versions(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // VERSION_NUMBER is sent empty when the whole list of versions is asked for.
  EXPECT_EQ(Requests("GetVersions").at(0),
            (FieldItems{{"TABLE_NAME", "TEST"}, {"OBJKEY", "12"}, {"VERSION_NUMBER", ""}}));
  _variant_t item;
  // List items count from 1, so this is the only one; it is an object that can be queried for
  // ITest.
  ASSERT_EQ(list->get_Item(1, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  CComPtr<ITest> version;
  ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<ITest>(), reinterpret_cast<void**>(&version)), S_OK);
  CComBSTR name;
  EXPECT_EQ(version->get_Name(&name), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(kxtest::Text(name), u"Second") << "the version's fields come from the cache";
}

}  // namespace
}  // namespace plantest
