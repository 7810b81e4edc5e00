// Custom audit events through a defect's record factory: AddAuditRecord and UpdateAuditRecord, the
// custom-action rule, the first-group rule and the records they send.
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "defects/audit/audit_makers.h"
#include "defects/audit/audit_record_data.h"
#include "runtime/errors/make_error.h"
#include "support/error_text.h"

namespace audittest {
namespace {

// The texts of one event, each empty unless given, so a case can name just what it needs:
// {u"UPDATE"} sets the action alone. In an update, a text left empty means that the value does not
// change.
struct EventTexts {
  const char16_t* action = u"";
  const char16_t* entityId = u"";
  const char16_t* entityType = u"";
  const char16_t* description = u"";
};

// Creates the data object through its class and fills it through the interface, the way the
// factory's methods will read it. All four texts are set each time, including the empty ones.
CComPtr<IAuditRecordData> MakeData(const EventTexts& texts) {
  CComPtr<CAuditRecordData> made;
  EXPECT_EQ(KxCreate<CAuditRecordData>(&made), S_OK);
  CComPtr<IAuditRecordData> data(made);
  EXPECT_EQ(data->put_Action(CComBSTR(texts.action)), S_OK);
  EXPECT_EQ(data->put_EntityID(CComBSTR(texts.entityId)), S_OK);
  EXPECT_EQ(data->put_EntityType(CComBSTR(texts.entityType)), S_OK);
  EXPECT_EQ(data->put_Description(CComBSTR(texts.description)), S_OK);
  return data;
}

class AuditEventTest : public AuditTest {
 protected:
  template <class I>
  CComPtr<I> Face(IBaseFactory* factory) {
    // The pointer stays null when the factory does not offer the interface. The tests assert it
    // before use, as this function can only record the failure.
    CComPtr<I> face;
    EXPECT_EQ(factory->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }
  // Audit record 7 of the defect with the action and description given.
  CComPtr<IDispatch> Record(const char* action) {
    CComPtr<IBaseFactory> records = RecordFactory();
    // A null record reaches the test's own ASSERT_TRUE, which ends the test there instead of
    // fetching through a null factory.
    if (!records) return nullptr;
    return FetchFirst(records, "GetAuditInfo",
                      {{7,
                        {{"AU_ACTION_ID", "7"}, {"AU_ACTION", action}, {"AU_ENTITY_ID", "42"},
                         {"AU_ENTITY_TYPE", "BUG"}, {"AU_DESCRIPTION", "before"}}}});
  }
};

TEST_F(AuditEventTest, AddAuditRecordSendsCustomActionsOnly) {
  CComPtr<IBaseFactory> records = RecordFactory();
  ASSERT_TRUE(records);
  CComPtr<IAuditRecordAdder> adder = Face<IAuditRecordAdder>(records);
  ASSERT_TRUE(adder);
  struct Case {
    const char16_t* action;
    bool custom;
  };
  // An action is custom when it starts with "CA_", ignoring case. "ca_login" passes, "XCA_login"
  // has the prefix in the wrong place, "CA" lacks the underscore and "CB_login" differs in one
  // letter.
  const Case cases[] = {{u"ca_login", true}, {u"CA_Export", true}, {u"XCA_login", false}, {u"CA", false},
                        {u"", false},         {u"CB_login", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.action));
    Server().ClearCalls();
    // An answer is queued only where a request is expected, so a refused case leaves none waiting
    // for the next one.
    if (c.custom) Server().Enqueue("AddAuditEvent", kxtest::TextAnswer(""));
    CComPtr<IAuditRecordData> data = MakeData({c.action, u"42", u"BUG", u"exported"});
    // Error information of an earlier failure on the thread does not come back with the refusal.
    static_cast<void>(Global::MakeError(E_FAIL, u"earlier", GUID_NULL, GUID_NULL));
    const HRESULT hr = adder->AddAuditRecord(data);
    if (!c.custom) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"<none>");
      // Counts calls of every name, not just AddAuditEvent: the refusal must come before the
      // server is contacted at all.
      EXPECT_EQ(Server().Calls().size(), 0u);
      continue;
    }
    ASSERT_EQ(hr, S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests("AddAuditEvent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Names(sent[0]), std::vector<std::string>{"NEW_VALUES"});
    const FieldItems values = kxtest::ReadFieldRecord(ValueOf(sent[0], "NEW_VALUES"));
    // The first four values come from the data object. AU_FATHER_ID was not set by the test, so
    // the -1 has to be supplied by the adder.
    const FieldItems expected = {{"AU_ENTITY_ID", "42"},
                                 {"AU_ENTITY_TYPE", "BUG"},
                                 {"AU_ACTION", KxToUtf8(c.action)},
                                 {"AU_DESCRIPTION", "exported"},
                                 {"AU_FATHER_ID", "-1"}};
    EXPECT_EQ(values, expected);
  }
  // A null data object is reported as E_POINTER, apart from the E_FAIL of an action that is not
  // custom.
  EXPECT_EQ(adder->AddAuditRecord(nullptr), E_POINTER);
}

// Only the pairs with a new value travel, each with the record's value beside it.
TEST_F(AuditEventTest, UpdateAuditRecordSendsTheGivenPairsOfACustomRecord) {
  // The factory returned here lives only to the end of this statement; the updater holds its own
  // reference and stays usable.
  CComPtr<IAuditRecordUpdater> updater = Face<IAuditRecordUpdater>(RecordFactory());
  ASSERT_TRUE(updater);
  CComPtr<IDispatch> record = Record("CA_old");
  ASSERT_TRUE(record);
  struct Case {
    const char* name;
    EventTexts data;
    FieldItems newValues;
    FieldItems oldValues;
  };
  // In the last case the action and type are given and the id and description are empty, so two
  // pairs travel, each with the old value fetched by Record. The "nothing" case is not an error:
  // the request is still sent, with both lists empty.
  const Case cases[] = {
      {"description", {u"", u"", u"", u"d"}, {{"AU_DESCRIPTION", "d"}}, {{"AU_DESCRIPTION", "before"}}},
      {"nothing", {}, {}, {}},
      {"action and type",
       {u"CA_new", u"", u"TEST", u""},
       {{"AU_ACTION", "CA_new"}, {"AU_ENTITY_TYPE", "TEST"}},
       {{"AU_ACTION", "CA_old"}, {"AU_ENTITY_TYPE", "BUG"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearCalls();
    Server().Enqueue("UpdateAuditEvent", kxtest::TextAnswer(""));
    ASSERT_EQ(updater->UpdateAuditRecord(MakeData(c.data), record), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests("UpdateAuditEvent");
    ASSERT_EQ(sent.size(), 1u);
    // All three fields are present in each case, even when NEW_VALUES and OLD_VALUES hold no
    // pairs.
    EXPECT_EQ(Names(sent[0]), (std::vector<std::string>{"ID", "NEW_VALUES", "OLD_VALUES"}));
    EXPECT_EQ(ValueOf(sent[0], "ID"), "7");
    EXPECT_EQ(kxtest::ReadFieldRecord(ValueOf(sent[0], "NEW_VALUES")), c.newValues);
    EXPECT_EQ(kxtest::ReadFieldRecord(ValueOf(sent[0], "OLD_VALUES")), c.oldValues);
  }
}

// Three separate refusals: a new action that is not custom, a user without permission, and a
// record whose present action is not custom. Each step keeps the other conditions valid, so that
// only one rule can be the cause.
TEST_F(AuditEventTest, UpdateAuditRecordRefusesOtherUsersAndNonCustomActions) {
  const std::u16string notCustom = u"Update of not custom audit records is not allowed";
  const std::u16string noPermission = u"You do not have the required permissions to execute this action.";
  CComPtr<IDispatch> custom = Record("CA_old");
  ASSERT_TRUE(custom);
  CComPtr<IAuditRecordUpdater> updater = Face<IAuditRecordUpdater>(RecordFactory());
  ASSERT_TRUE(updater);

  Server().ClearCalls();
  // The record itself is custom (CA_old), so it is the new action "UPDATE" that is refused: a
  // custom record may not be turned into another kind.
  EXPECT_EQ(updater->UpdateAuditRecord(MakeData({u"UPDATE"}), custom), static_cast<HRESULT>(0x80044005u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), notCustom);

  // The user of another link outside the first group.
  CRemApiLinkXPtr other = fieldtest::SecondLink(link_, 0, u"1");
  // Describes the same defect, BUG 42, so that the second factory differs from the first only in
  // the link it works over.
  CAuditOwner owner;
  owner.typeCode = 2;
  owner.key = u"42";
  owner.table = u"BUG";
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::MakeAuditRecordFactory(owner, other, &made), S_OK);
  CComPtr<IAuditRecordUpdater> outsider;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IAuditRecordUpdater>(), reinterpret_cast<void**>(&outsider)), S_OK);
  // Only the description changes and the record is custom, which leaves the user of the second
  // link as the reason for the refusal.
  EXPECT_EQ(outsider->UpdateAuditRecord(MakeData({u"", u"", u"", u"d"}), custom), static_cast<HRESULT>(0x80040514u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), noPermission);
  EXPECT_EQ(Server().CallCount("UpdateAuditEvent"), 0u);
  // Both objects were made over the second link, so they are let go before its session is
  // released.
  made.Release();
  outsider.Release();
  other.ReleaseUserSession();

  // A record whose own action is not custom (a fresh record of another id).
  CComPtr<IBaseFactory> records = RecordFactory();
  CComPtr<IDispatch> update = FetchFirst(records, "GetAuditInfo", {{8, {{"AU_ACTION_ID", "8"}, {"AU_ACTION", "UPDATE"}}}},
                                         u"[force_refresh]");
  ASSERT_TRUE(update);
  Server().ClearCalls();
  // The data names no action this time, so the check has to look at the record's own "UPDATE" as
  // well as at the new values.
  EXPECT_EQ(updater->UpdateAuditRecord(MakeData({u"", u"", u"", u"d"}), update), static_cast<HRESULT>(0x80044005u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), notCustom);
  EXPECT_EQ(Server().Calls().size(), 0u);
}

}  // namespace
}  // namespace audittest
