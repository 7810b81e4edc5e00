// The project's mail conditions over the loopback server: loading, editing, saving, the server
// lock, and the connection's MailConditions property.
#include <gtest/gtest.h>

#include "connection/kx_connection.h"
#include "connection/mail_conditions.h"
#include "connection_mail_conditions.h"
#include "framework/list.h"
#include "framework_seams.h"
#include "runtime/containers/plain_list_maker.h"
#include "kx/com/comvariant.h"
#include "kx_connection_session_fixture.h"

namespace kxtest {
namespace {

// Runs the mail conditions object, obtained from a connection's MailConditions property, against a
// loopback server that gives scripted answers and records the requests. A test opens a project,
// scripts the server functions it needs, and then loads, edits and closes the conditions. Load
// asks GetMailCondition for the set, and Close with VARIANT_TRUE sends the edits in one
// PutMailCondition record, which the tests read back from the recorded calls. Editing, listing and
// saving need a loaded set, while locking does not. A server function without a script answers
// with an error, which the failure test relies on.
constexpr HRESULT kNoCustomizationRight = static_cast<HRESULT>(0x80040514);  // 1300

// Reads the list by its 1-based index. An item that is not a text becomes a marker, so a wrong
// type shows up in the comparison. The length comes from SysStringLen, which gives 0 for a null
// BSTR and keeps embedded nulls.
std::vector<std::string> ListTexts(IList* list) {
  std::vector<std::string> texts;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComVariant item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    texts.push_back(item.vt == VT_BSTR ? KxToUtf8(std::u16string_view(item.bstrVal, SysStringLen(item.bstrVal)))
                                       : "<not a text>");
  }
  return texts;
}

class MailConditionsTest : public SessionTest {
 protected:
  // The framework's list maker is put in place before the session starts, so it is there for every
  // list the conditions hand out.
  void SetUp() override {
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    SessionTest::SetUp();
  }
  // A new conditions object of the open project.
  CComPtr<IKxMailConditions> Conditions() {
    // Gives null when the property fails or hands out nothing, so each caller asserts the pointer
    // before using it.
    CComPtr<IDispatch> object;
    EXPECT_EQ(Object().get_MailConditions(&object), S_OK) << KxToUtf8(ErrorText());
    if (!object) return nullptr;
    return object.try_as<IKxMailConditions>();
  }

  // The save record the n-th PutMailCondition sent.
  FieldItems SaveSent(size_t n = 0) {
    // Counts n down over the PutMailCondition calls alone, since other calls are skipped before
    // the decrement. With n = 1 the first save is passed over and the second one is returned.
    for (const ServerCall& call : Server().Calls()) {
      if (call.function != "PutMailCondition" || call.arguments.empty()) continue;
      if (n-- == 0) return ReadFieldRecord(call.arguments[0].value);
    }
    // The failure is recorded here because an empty record is also a valid save, and a caller
    // expecting one could not tell the difference.
    ADD_FAILURE() << "no PutMailCondition";
    return {};
  }

  static std::string Text(const CComBSTR& text) { return KxToUtf8(text.View()); }

};

TEST_F(MailConditionsTest, NotLoadedRefusesAllButClosingWithoutSaveAndTheLock) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  CComPtr<IKxMailConditions> conditions = Conditions();
  ASSERT_TRUE(conditions);
  CComBSTR rule;
  CComPtr<IList> list;
  // Each call is wrapped so that all of them go through the same two checks: the result and the
  // error text.
  const std::function<HRESULT()> refused[] = {
      [&] { return conditions->get_Condition(Bstr(u"bob"), VARIANT_TRUE, &rule); },
      [&] { return conditions->put_Condition(Bstr(u"bob"), VARIANT_TRUE, Bstr(u"r")); },
      [&] { return conditions->DeleteCondition(Bstr(u"bob"), VARIANT_TRUE); },
      [&] { return conditions->get_ItemList(VARIANT_FALSE, &list); },
      [&] { return conditions->Close(VARIANT_TRUE); },
  };
  for (const auto& call : refused) {
    EXPECT_EQ(call(), E_INVALIDARG);
    EXPECT_EQ(KxToUtf8(ErrorText()), "The mail conditions data is not loaded.");
  }
  // Closing without saving has nothing to send, so it succeeds on an unloaded object and no save
  // reaches the server.
  EXPECT_EQ(conditions->Close(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Server().CallCount("PutMailCondition"), 0u);
  // The lock works unloaded: the request names the set.
  VARIANT_BOOL locked = VARIANT_FALSE;
  // This test scripts no ObjectLock answer, so the result is ignored and only the request that was
  // sent matters.
  static_cast<void>(conditions->LockObject(&locked));
  ASSERT_EQ(Server().CallCount("ObjectLock"), 1u);
  EXPECT_EQ(RecordOf("ObjectLock"), (FieldItems{{"TYPE", "MAILCOND"}, {"KEY", "0"}}));
}

// A client locks before it loads: the lock, its state and its release work on unloaded conditions
// and leave them unloaded.
TEST_F(MailConditionsTest, TheLockWorksBeforeTheConditionsAreLoaded) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // The lock answer is a record within a record: the outer item is named by type and key, MAILCOND
  // and 0 joined as "MAILCOND_0", and the inner one holds the lock's state and owner.
  Answer("ObjectLock", TextAnswer(WriteFieldRecord({{"MAILCOND_0", WriteFieldRecord({{"LOCKED", "Y"},
                                                                                     {"LK_USER", "bob"},
                                                                                     {"LK_CLIENT_MACHINE_NAME", "pc"},
                                                                                     {"LK_LOCK_TIME_OUT", "2"}})}})));
  Answer("ObjectUnlock", TextAnswer(""));
  CComPtr<IKxMailConditions> conditions = Conditions();
  ASSERT_TRUE(conditions);
  CComPtr<IObjectLockingSupport2> locking = conditions.try_as<IObjectLockingSupport2>();
  ASSERT_TRUE(locking);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(conditions->LockObject(&locked), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(locked, VARIANT_TRUE);
  // Reset so that get_IsLocked has to write the true itself and cannot pass on what LockObject
  // left.
  locked = VARIANT_FALSE;
  ASSERT_EQ(conditions->get_IsLocked(&locked), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(locked, VARIANT_TRUE);
  CComBSTR user, machine;
  // The owner and machine come from LK_USER and LK_CLIENT_MACHINE_NAME in the lock answer.
  ASSERT_EQ(locking->GetLockParams(&user, &machine), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Text(user), "bob");
  EXPECT_EQ(Text(machine), "pc");
  ASSERT_EQ(conditions->UnLockObject(), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Server().CallCount("ObjectUnlock"), 1u);
  EXPECT_EQ(RecordOf("ObjectUnlock"), (FieldItems{{"TYPE", "MAILCOND"}, {"KEY", "0"}}));

  // The set must still count as unloaded after lock, query and unlock.
  CComPtr<IList> list;
  EXPECT_EQ(conditions->get_ItemList(VARIANT_FALSE, &list), E_INVALIDARG);
  EXPECT_EQ(KxToUtf8(ErrorText()), "The mail conditions data is not loaded.");
}

TEST_F(MailConditionsTest, GroupConditionsCarryTheirAtSign) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  Answer("GetMailCondition", TextAnswer(WriteFieldRecord({{"MC_USER", "bob"}, {"MC_CONDITION", "r1"}})));
  Answer("PutMailCondition", TextAnswer(""));
  CComPtr<IKxMailConditions> conditions = Conditions();
  ASSERT_TRUE(conditions);
  ASSERT_EQ(conditions->Load(), S_OK) << KxToUtf8(ErrorText());
  // VARIANT_FALSE marks the name as a group. The caller passes it without the at sign, which is
  // added for the real names and in the save.
  ASSERT_EQ(conditions->put_Condition(Bstr(u"Testers"), VARIANT_FALSE, Bstr(u"r2")), S_OK);
  CComPtr<IList> names, realNames;
  ASSERT_EQ(conditions->get_ItemList(VARIANT_FALSE, &names), S_OK);
  ASSERT_EQ(conditions->get_ItemList(VARIANT_TRUE, &realNames), S_OK);
  EXPECT_EQ(ListTexts(names), (std::vector<std::string>{"bob", "Testers"}));
  EXPECT_EQ(ListTexts(realNames), (std::vector<std::string>{"bob", "@Testers"}));
  CComBSTR rule;
  ASSERT_EQ(conditions->get_Condition(Bstr(u"Testers"), VARIANT_TRUE, &rule), S_OK);
  EXPECT_EQ(static_cast<BSTR>(rule), nullptr);  // a user named Testers has no condition
  // The lookup ignores case, so "testers" finds the condition put as "Testers".
  ASSERT_EQ(conditions->get_Condition(Bstr(u"testers"), VARIANT_FALSE, &rule), S_OK);
  EXPECT_EQ(Text(rule), "r2");
  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK) << KxToUtf8(ErrorText());
  const FieldItems save = SaveSent();
  // Only the new group condition is sent. The one for bob was loaded and not touched, so it stays
  // out of the record.
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].first, "AddValue");
  EXPECT_EQ(ReadFieldRecord(save[0].second),
            (FieldItems{{"MC_USER", "@Testers"}, {"MC_CONDITION", "r2"}, {"Changed", "A"}}));
}

TEST_F(MailConditionsTest, DeletedAndPutAgainAreSavedInTheirGroups) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  Answer("GetMailCondition", TextAnswer(WriteFieldRecord({{"MC_USER", "bob"}, {"MC_CONDITION", "r1"}})));
  Answer("PutMailCondition", TextAnswer(""));
  CComPtr<IKxMailConditions> conditions = Conditions();
  ASSERT_TRUE(conditions);
  // Right after Load: an empty save record is still sent.
  ASSERT_EQ(conditions->Load(), S_OK);
  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(SaveSent(0).empty());

  // Starts a second round on the same object. Its save is the second PutMailCondition, hence
  // SaveSent(1) below.
  ASSERT_EQ(conditions->Load(), S_OK);
  // Added then deleted in the same session: a deleted condition.
  ASSERT_EQ(conditions->put_Condition(Bstr(u"ann"), VARIANT_TRUE, Bstr(u"r2")), S_OK);
  ASSERT_EQ(conditions->DeleteCondition(Bstr(u"ann"), VARIANT_TRUE), S_OK);
  // Deleted then put again: a changed condition.
  ASSERT_EQ(conditions->DeleteCondition(Bstr(u"bob"), VARIANT_TRUE), S_OK);
  // Filled beforehand so that the null shows the call cleared it. A deleted condition reads like
  // one that never existed: S_OK and a null text.
  CComBSTR rule(u"x");
  ASSERT_EQ(conditions->get_Condition(Bstr(u"bob"), VARIANT_TRUE, &rule), S_OK);
  EXPECT_EQ(static_cast<BSTR>(rule), nullptr);
  ASSERT_EQ(conditions->put_Condition(Bstr(u"bob"), VARIANT_TRUE, Bstr(u"r3")), S_OK);
  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK);
  const FieldItems save = SaveSent(1);
  // The record is ordered by kind of change and not by time: bob's "Value" comes before ann's
  // "DelValue", although ann was edited first.
  ASSERT_EQ(save.size(), 2u);
  EXPECT_EQ(save[0].first, "Value");
  EXPECT_EQ(ReadFieldRecord(save[0].second), (FieldItems{{"MC_USER", "bob"}, {"MC_CONDITION", "r3"}, {"Changed", "Y"}}));
  EXPECT_EQ(save[1].first, "DelValue");
  // A deleted condition is sent with its last rule, here r2, even though the server never had ann.
  EXPECT_EQ(ReadFieldRecord(save[1].second), (FieldItems{{"MC_USER", "ann"}, {"MC_CONDITION", "r2"}, {"Changed", "D"}}));
}

TEST_F(MailConditionsTest, FailedLoadAndSaveLeaveTheObjectUnloaded) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  CComPtr<IKxMailConditions> conditions = Conditions();
  ASSERT_TRUE(conditions);
  // Neither function is scripted: the server answers with errors.
  EXPECT_EQ(conditions->Load(), E_INVALIDARG);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Cannot load mail conditions.");
  // An empty answer is a valid set without conditions, so Load succeeds. Only the load is
  // scripted, which leaves the save to fail.
  Answer("GetMailCondition", TextAnswer(""));
  ASSERT_EQ(conditions->Load(), S_OK);
  ASSERT_EQ(conditions->put_Condition(Bstr(u"bob"), VARIANT_TRUE, Bstr(u"r")), S_OK);
  EXPECT_EQ(conditions->Close(VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Cannot save mail conditions.");
  CComPtr<IList> list;
  // The failed save has already unloaded the object, so the edit is lost to the caller: a second
  // Close with VARIANT_TRUE would be refused, and a new attempt starts with Load.
  EXPECT_EQ(conditions->get_ItemList(VARIANT_FALSE, &list), E_INVALIDARG);
  EXPECT_EQ(KxToUtf8(ErrorText()), "The mail conditions data is not loaded.");
}

TEST_F(MailConditionsTest, TheFirstGroupBitIsRefused) {
  // The group value arrives with the answer to opening the project, so the refusal needs no
  // further scripted answer.
  OpenProject("bob", {{"User", WriteFieldRecord({{"Group", "8"}})}});
  ASSERT_FALSE(HasFatalFailure());
  CComPtr<IDispatch> object;
  EXPECT_EQ(Object().get_MailConditions(&object), kNoCustomizationRight);
  EXPECT_EQ(KxToUtf8(ErrorText()), "You do not have the required permissions to get customization object.");
  EXPECT_EQ(object.get(), nullptr);
}

TEST_F(MailConditionsTest, NeedsAProject) {
  // Init sets up the connection without opening a project, so the property must fail before any
  // conditions object exists.
  Init();
  CComPtr<IDispatch> object;
  EXPECT_EQ(Object().get_MailConditions(&object), static_cast<HRESULT>(0x800403FD));
}

}  // namespace
}  // namespace kxtest
