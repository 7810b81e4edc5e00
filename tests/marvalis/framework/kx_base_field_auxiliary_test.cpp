// The entity's mail request, whether it has attachments, and the objects that hang off it
// (history, attachment factory, audit factories, version data), made through maker doubles.
#include <gtest/gtest.h>

#include <algorithm>

#include "composed_entities.h"
#include "entity_services_doubles.h"
#include "framework/factory_com_levels.h"
#include "framework/record_of_other_table.h"
#include "framework/versioned_entity_support.h"
#include "kx/codepage.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "support/error_text.h"

namespace {

using posttest::EntityPostTest;
using posttest::Text;

class AuxiliaryTest : public EntityPostTest {
 protected:
  void SetUp() override {
    EntityPostTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check keeps the
    // code below from using a link that was never set up.
    if (HasFatalFailure()) return;
    ServerLink().Context()->SetConnection(&mail_);
  }
  void TearDown() override {
    // The context was given the address of a fixture member, so it has to let go of it before the
    // fixture is destroyed.
    ServerLink().Context()->SetConnection(nullptr);
    EntityPostTest::TearDown();
  }
  // The item names of the n-th "MailEntity" request, in their order.
  std::vector<std::string> MailItems(size_t n = 0) {
    std::vector<std::string> names;
    for (const auto& [name, value] : Sent("MailEntity", n)) names.push_back(name);
    return names;
  }
  // The head is taken by value, so kHead itself stays unchanged from case to case.
  static std::vector<std::string> Plus(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }

  auxtest::MailConnection mail_;
};

// The opening items, in order, for a stored entity with a plain id. A baseline or version adds an
// item after FILTER, and an entity without an id has no FILTER; those cases spell out their own
// heads.
const std::vector<std::string> kHead = {"TYPE", "SendTo", "SendCc", "FILTER", "Subject", "Comment"};

// The items keep a fixed order that is not the order of the bits: Attachment_Des_Step, asked for
// by 0x8000, comes right after Attachment, asked for by 0x1. 0xFEFF sets each of the low sixteen
// bits but 0x100; since 0x20 adds nothing, fourteen flag items join the two that are sent even for
// flags 0.
TEST_F(AuxiliaryTest, MailSendsTheFlagItemsOfTheTableAndAlwaysSingleMail) {
  struct Case {
    LONG flags;
    std::vector<std::string> items;  // after Comment
  } cases[] = {
      {0x21, {"Attachment", "SingleMail", "ASYNC_MAIL_ENABLED"}},
      {0, {"SingleMail", "ASYNC_MAIL_ENABLED"}},
      {0x120, {"SingleMail", "ASYNC_MAIL_ENABLED"}},  // single mail and snapshot bits are not read
      {0x4000, {"SingleMail", "SEND_TO_OWNER_ON_ASYNC_FAIL", "ASYNC_MAIL_ENABLED"}},
      {0xFEFF,
       {"Attachment", "Attachment_Des_Step", "History", "Text", "Cover_Test", "Des_Step", "SingleMail",
        "Comment_as_body", "Trace_Req", "Activities", "Paths", "Linkage", "Run_Step", "Runs",
        "SEND_TO_OWNER_ON_ASYNC_FAIL", "ASYNC_MAIL_ENABLED"}},
  };
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  // The server's record of calls grows through the whole test, so n has to advance once per case
  // to reach that case's own request.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Server().Enqueue("MailEntity", kxtest::TextAnswer(""));
    ASSERT_EQ(entity.Mail(u"alice", u"bob", c.flags, u"Subject", u"Body", ServerLink()), S_OK);
    EXPECT_EQ(MailItems(n), Plus(kHead, c.items));
    ++n;
  }
  // Request 0 is the one sent with flags 0x21. FILTER carries the entity's id, 12, and TYPE its
  // table. ASYNC_MAIL_ENABLED is "N" because this test leaves the connection double's asyncMail
  // alone; setting it to VARIANT_TRUE turns the item into "Y".
  const kxtest::FieldItems sent = Sent("MailEntity", 0);
  EXPECT_EQ(ValueOf(sent, "TYPE"), "BUG");
  EXPECT_EQ(ValueOf(sent, "SendTo"), "alice");
  EXPECT_EQ(ValueOf(sent, "SendCc"), "bob");
  EXPECT_EQ(ValueOf(sent, "FILTER"), "12");
  EXPECT_EQ(ValueOf(sent, "Attachment"), "Y");
  EXPECT_EQ(ValueOf(sent, "SingleMail"), "Y");
  EXPECT_EQ(ValueOf(sent, "ASYNC_MAIL_ENABLED"), "N");
}

// One flag at a time, as a caller passes the numbers of the mail flags: each asks for its own item
// and no other; the single-mail and snapshot flags ask for none.
TEST_F(AuxiliaryTest, EachMailFlagAsksForItsOwnItem) {
  struct Case {
    LONG flag;
    const char* item;  // null: none
  } cases[] = {
      {0x1, "Attachment"},     {0x2, "History"},     {0x4, "Text"},          {0x8, "Des_Step"},
      {0x10, "Cover_Test"},    {0x20, nullptr},      {0x40, "Comment_as_body"}, {0x80, "Trace_Req"},
      {0x100, nullptr},        {0x200, "Activities"}, {0x400, "Paths"},       {0x800, "Linkage"},
      {0x1000, "Run_Step"},    {0x2000, "Runs"},     {0x4000, "SEND_TO_OWNER_ON_ASYNC_FAIL"},
      {0x8000, "Attachment_Des_Step"},
  };
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Server().Enqueue("MailEntity", kxtest::TextAnswer(""));
    ASSERT_EQ(entity.Mail(u"alice", u"", c.flag, u"Subject", u"Body", ServerLink()), S_OK);
    std::vector<std::string> flagItems;
    // The range expression is evaluated once, before the first pass, so n advances by one per case
    // and not by one per name.
    for (const std::string& name : MailItems(n++)) {
      // SingleMail and ASYNC_MAIL_ENABLED are sent even without flags, so they are set aside with
      // the head; whatever is left was asked for by the flag.
      const bool fixed = name == "SingleMail" || name == "ASYNC_MAIL_ENABLED" ||
                         std::find(kHead.begin(), kHead.end(), name) != kHead.end();
      if (!fixed) flagItems.push_back(name);
    }
    // Comparing the whole list also catches a flag that brings in a second item besides its own.
    EXPECT_EQ(flagItems, c.item ? std::vector<std::string>{c.item} : std::vector<std::string>{});
  }
}

// A late-bound MailEx that leaves the priority out sends the normal priority, 3.
TEST_F(AuxiliaryTest, MailExWithoutPriorityAsksForTheNormalOne) {
  RefPtr<CKxBaseField> data;
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template arguments.
  ASSERT_EQ((KxCreateEntity<kxtest::CTestExtensibleEntity, kxtest::SimpleKeyEntityData>(bug_, ServerLink(), data)),
            S_OK);
  // The new entity is turned into stored entity 12 by hand, with an id and without the virtual
  // mark, so that the request can name it.
  data->Ids().SetExtensibleID(data->Type(), ServerLink(), _variant_t(12));
  data->SetVirtual(false);
  CComPtr<IDispatch> entity;
  ASSERT_EQ(data->GetControllingUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&entity)),
            S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"MailEx")};
  DISPID id = 0;
  ASSERT_EQ(entity->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  _variant_t sendTo(u"alice");
  // One positional argument and no named ones: only the recipient is passed, and every later
  // parameter of MailEx is left to its default.
  DISPPARAMS params{&sendTo, nullptr, 1, 0};
  _variant_t result;
  Server().Enqueue("MailEntity", kxtest::TextAnswer(""));
  ASSERT_EQ(entity->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(ValueOf(Sent("MailEntity"), "SendTo"), "alice");
  EXPECT_EQ(ValueOf(Sent("MailEntity"), "priority"), "3");
  // SendBcc and priority are sent even though the caller gave neither, so a MailEx request differs
  // from a Mail request by these two items at its end.
  EXPECT_EQ(MailItems(), Plus(kHead, {"SingleMail", "ASYNC_MAIL_ENABLED", "SendBcc", "priority"}));
}

// The cases share one entity, and each gives it another id before mailing. The baselined id 12
// with baseline 4 sends FILTER and then BASELINE_ID "4"; the versioned one sends VERSION_NUMBER
// "9" in that place.
TEST_F(AuxiliaryTest, MailNamesTheEntityByItsIdAndItsBaselineOrVersion) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  mail_.object->asyncMail = VARIANT_TRUE;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> items;  // the head before Subject
    const char* numberItem;
    const char* number;
  } cases[] = {
      {"baselined", [&] { entity.Ids().ReplaceExtensibleId(std::make_unique<CBaselinedID>(u"D", u"P", 12, u"BUG", 4)); },
       {"TYPE", "SendTo", "SendCc", "FILTER", "BASELINE_ID"}, "BASELINE_ID", "4"},
      {"versioned", [&] { entity.Ids().ReplaceExtensibleId(std::make_unique<CVersionedID>(u"D", u"P", 12, u"BUG", 9)); },
       {"TYPE", "SendTo", "SendCc", "FILTER", "VERSION_NUMBER"}, "VERSION_NUMBER", "9"},
      {"empty id", [&] {
         // Both the plain id and the extensible one are cleared, which leaves nothing to name the
         // entity by, so FILTER is left out rather than sent empty.
         entity.Ids().SetId(_variant_t());
         entity.Ids().ReplaceExtensibleId(nullptr);
       },
       {"TYPE", "SendTo", "SendCc"}, "FILTER", "<absent>"},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Server().Enqueue("MailEntity", kxtest::TextAnswer(""));
    ASSERT_EQ(entity.Mail(u"a", u"", 0, u"s", u"c", ServerLink()), S_OK);
    EXPECT_EQ(MailItems(n), Plus(c.items, {"Subject", "Comment", "SingleMail", "ASYNC_MAIL_ENABLED"}));
    EXPECT_EQ(ValueOf(Sent("MailEntity", n), c.numberItem), c.number);
    EXPECT_EQ(ValueOf(Sent("MailEntity", n), "ASYNC_MAIL_ENABLED"), "Y");
    ++n;
  }
}

// The blind copy does not join SendTo and SendCc at the head; it follows the flag items. The flags
// act as they do in Mail: 0x1 adds Attachment before SingleMail.
TEST_F(AuxiliaryTest, MailExAddsBlindCopyAndPriorityAfterTheAsynchronousFlag) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  Server().Enqueue("MailEntity", kxtest::TextAnswer(""));
  ASSERT_EQ(entity.MailEx(u"a", u"b", u"hidden", 0x1, u"s", 3, u"c", ServerLink()), S_OK);
  EXPECT_EQ(MailItems(), Plus(kHead, {"Attachment", "SingleMail", "ASYNC_MAIL_ENABLED", "SendBcc", "priority"}));
  EXPECT_EQ(ValueOf(Sent("MailEntity"), "SendBcc"), "hidden");
  EXPECT_EQ(ValueOf(Sent("MailEntity"), "priority"), "3");
}

TEST_F(AuxiliaryTest, MailFailuresAreAnsweredAndAnUnreadableFlagSendsNothing) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  // The asynchronous flag is read before anything is sent, so this failure ends the call with no
  // request made. No answer is queued for it.
  mail_.object->failure = static_cast<HRESULT>(0x80040400);
  EXPECT_EQ(entity.Mail(u"a", u"", 0, u"s", u"c", ServerLink()), static_cast<HRESULT>(0x80040400));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The flag cannot be read.");
  EXPECT_EQ(Server().CallCount("MailEntity"), 0u);

  mail_.object->failure = S_OK;
  // A refusal by the server reaches the caller with its code and text unchanged. Unlike the
  // failure above, this one counts as a call.
  Server().Enqueue("MailEntity", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040439u), "Mail is not supported for this entity.")}});
  EXPECT_EQ(entity.Mail(u"a", u"", 0, u"s", u"c", ServerLink()), static_cast<HRESULT>(0x80040439));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Mail is not supported for this entity.");

  // Without a connection the flag cannot be read either.
  ServerLink().Context()->SetConnection(nullptr);
  // The count below stays at 1, the request the server refused, which shows that this attempt also
  // ended before sending.
  EXPECT_EQ(entity.Mail(u"a", u"", 0, u"s", u"c", ServerLink()), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(Server().CallCount("MailEntity"), 1u);
  ServerLink().Context()->SetConnection(&mail_);
}

// Only the single letter Y counts, in either case; "YES" and an empty value mean no attachments.
TEST_F(AuxiliaryTest, HasAttachmentReadsTheAttachmentFlagWithoutRegardToCase) {
  struct Case {
    std::u16string flag;
    VARIANT_BOOL has;
  } cases[] = {{u"Y", VARIANT_TRUE}, {u"y", VARIANT_TRUE}, {u"N", VARIANT_FALSE}, {u"", VARIANT_FALSE},
               {u"YES", VARIANT_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.flag));
    auto& entity = Stored(12, {{u"BG_ATTACHMENT", c.flag}});
    // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so either answer must
    // have been written by the call.
    VARIANT_BOOL has = 7;
    EXPECT_EQ(entity.get_HasAttachment(&has, Item(entity), ServerLink()), S_OK);
    EXPECT_EQ(has, c.has);
  }
  const CObjectTypeInfo* condition = Global::GetObjectTypeManager().FindByTableName(u"CONDITION");
  ASSERT_NE(condition, nullptr);
  // A CONDITION entity that carries no attachment flag answers "no" with S_OK instead of failing.
  // The output starts as true to show that it is overwritten.
  auto& withoutField = Stored(5, {{u"CN_COND_ID", u"5"}}, condition);
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(withoutField.get_HasAttachment(&has, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(withoutField.get_HasAttachment(nullptr, nullptr, ServerLink()), E_POINTER);
}

// This test installs no makers, and that alone makes the four getters answer E_NOTIMPL, each with
// its own text.
TEST_F(AuxiliaryTest, WithoutMakersTheHangingObjectsAreNotAvailable) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> get;
    std::u16string message;
  } cases[] = {
      {"history", [&](IDispatch** out) { return entity.get_History(out, ServerLink()); }, u"The history is not available."},
      {"attachments", [&](IDispatch** out) { return entity.get_Attachments(out, ServerLink(), false, CBstr()); },
       u"The attachment factory is not available."},
      {"audit records", [&](IDispatch** out) { return entity.get_AuditRecordFactory(out, ServerLink()); },
       u"The audit record factory is not available."},
      {"audit properties", [&](IDispatch** out) { return entity.get_AuditPropertyFactory(out, ServerLink()); },
       u"The audit property factory is not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A dummy address that must never be used as an object; the getter has to replace it with null
    // although it fails.
    IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(c.get(&out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    // A null output is reported as E_POINTER even without a maker, so that check comes first.
    EXPECT_EQ(c.get(nullptr), E_POINTER);
  }
}

TEST_F(AuxiliaryTest, HistoryAndAttachmentsAreNewObjectsBoundToTheEntity) {
  // The maker doubles have to be installed before the getters are called; without them the same
  // calls end in E_NOTIMPL.
  auxtest::InstalledMakers makers;
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  CComPtr<IDispatch> history, first, second, folder;
  ASSERT_EQ(entity.get_History(&history, ServerLink()), S_OK);
  ASSERT_EQ(entity.GetHistory(&first, u"OTHER", ServerLink()), S_OK);
  // The pointer is emptied before its address is passed again, since the next call overwrites it
  // and the history's reference would be lost.
  first.Release();
  ASSERT_EQ(entity.get_Attachments(&first, ServerLink(), false, CBstr()), S_OK);
  ASSERT_EQ(entity.get_Attachments(&second, ServerLink(), false, CBstr()), S_OK);
  ASSERT_EQ(entity.get_Attachments(&folder, ServerLink(), true, u"sub"), S_OK);
  // Each call makes a new attachment factory; nothing is kept, unlike the audit factories.
  EXPECT_NE(first.get(), second.get());
  const std::u16string key = Text(entity.GetObjectKey());
  // The recorded calls show what reaches the makers. get_History passes the entity's own table,
  // while GetHistory passes the one it is given. "plain" or "folder sub" follows from the last two
  // arguments of get_Attachments.
  EXPECT_EQ(auxtest::g_makers.calls,
            (std::vector<std::u16string>{u"history BUG " + key, u"history OTHER " + key,
                                         u"attachments 2 " + key + u" stored BUG plain ",
                                         u"attachments 2 " + key + u" stored BUG plain ",
                                         u"attachments 2 " + key + u" stored BUG folder sub"}));
}

TEST_F(AuxiliaryTest, TheHistoryOfAVirtualEntityFailsWithoutErrorInformation) {
  auxtest::InstalledMakers makers;
  auto& entity = New(-3, {u"BG_SUMMARY"});
  // Clears what earlier calls may have left, so the S_FALSE from GetErrorInfo below proves that
  // the failing getter set no error information itself.
  SetErrorInfo(0, nullptr);
  IDispatch* history = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(entity.get_History(&history, ServerLink()), E_FAIL);
  EXPECT_EQ(history, nullptr);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  // The refusal comes before the maker is reached, so a virtual entity costs no history object.
  EXPECT_TRUE(auxtest::g_makers.calls.empty());
  // Its attachments exist: they are kept with the entity until it is posted.
  CComPtr<IDispatch> attachments;
  ASSERT_EQ(entity.get_Attachments(&attachments, ServerLink(), false, CBstr()), S_OK);
  ASSERT_EQ(auxtest::g_makers.calls.size(), 1u);
  EXPECT_NE(auxtest::g_makers.calls[0].find(u" virtual BUG"), std::u16string::npos);
}

TEST_F(AuxiliaryTest, AnAuditFactoryIsKeptFromItsFirstSuccessfulMaking) {
  auxtest::InstalledMakers makers;
  // The counter is shared by all made objects, so the test compares against its value at the start
  // instead of expecting zero.
  const int liveBefore = auxtest::MadeObject::live;
  {
    auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
    // A failed making must not be kept, or the entity would go on failing after the maker has
    // recovered.
    auxtest::g_makers.result = static_cast<HRESULT>(0x80040001);
    CComPtr<IDispatch> failed;
    EXPECT_EQ(entity.get_AuditRecordFactory(&failed, ServerLink()), static_cast<HRESULT>(0x80040001));
    EXPECT_EQ(failed, nullptr);
    auxtest::g_makers.result = S_OK;
    CComPtr<IDispatch> first, second, properties;
    ASSERT_EQ(entity.get_AuditRecordFactory(&first, ServerLink()), S_OK);
    ASSERT_EQ(entity.get_AuditRecordFactory(&second, ServerLink()), S_OK);
    ASSERT_EQ(entity.get_AuditPropertyFactory(&properties, ServerLink()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), properties.get());
    const std::u16string key = Text(entity.GetObjectKey());
    // "audit records" appears twice for three requests: the failed attempt and the first success.
    // The third request was answered from the kept factory and never reached the maker.
    EXPECT_EQ(auxtest::g_makers.calls,
              (std::vector<std::u16string>{u"audit records 2 " + key + u" BUG", u"audit records 2 " + key + u" BUG",
                                           u"audit properties 2 " + key + u" BUG"}));
    // Destroying the entity drops its own references, and the local reference to it must not be
    // used from here on. Two objects stay alive: the record factory, held by both first and
    // second, and the property factory.
    entities_.clear();  // the entity goes; the caller's references remain
    EXPECT_EQ(auxtest::MadeObject::live, liveBefore + 2);
  }
  // The smart pointers went out of scope with the block, so a higher count here would mean that a
  // reference was leaked.
  EXPECT_EQ(auxtest::MadeObject::live, liveBefore);
}

TEST_F(AuxiliaryTest, VersionObjectsNeedAVersionControlledProject) {
  auxtest::InstalledMakers makers;
  RefPtr<CKxBaseField> entity;
  ASSERT_EQ((KxCreateEntity<kxtest::CTestExtensibleEntity, kxtest::SimpleKeyEntityData>(bug_, ServerLink(), entity)),
            S_OK);
  // The whole test rests on this precondition: the S_FALSE answers below are those for a project
  // without version control.
  ASSERT_FALSE(IsProjectVersionControlled(*entity));
  IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
  // S_FALSE passes a SUCCEEDED test, so a caller has to look at the output as well. It is cleared
  // to null, and likewise the number to 0 and the view-only flag to false.
  EXPECT_EQ(CVersionedEntitySupport::get_VersionData(entity, u"k", &out, ServerLink()), S_FALSE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(CVersionedEntitySupport::get_VC(entity, u"k", &out, ServerLink()), S_FALSE);
  EXPECT_EQ(out, nullptr);
  LONG number = 5;
  EXPECT_EQ(CVersionedEntitySupport::get_VersionNumber(entity, u"k", &number, ServerLink()), S_FALSE);
  EXPECT_EQ(number, 0);
  // A null output and a null entity are errors even in a project without version control, so both
  // checks come before the S_FALSE answer.
  EXPECT_EQ(CVersionedEntitySupport::get_VersionNumber(entity, u"k", nullptr, ServerLink()), E_POINTER);
  EXPECT_EQ(CVersionedEntitySupport::get_VC(RefPtr<CKxBaseField>(), u"k", &out, ServerLink()), E_POINTER)
      << "no entity";
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  EXPECT_EQ(CVersionedEntitySupport::get_IsViewOnly(&viewOnly, *entity), S_FALSE);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);
  EXPECT_TRUE(auxtest::g_makers.calls.empty());
}

TEST(RecordOfOtherTable, ComparesTheRecordsTableWithoutRegardToCase) {
  // This test has no fixture, so it creates the type registry itself before looking up BUG.
  Global::CreateObjectTypeManager();
  const CObjectTypeInfo* bug = Global::GetObjectTypeManager().FindByTableName(u"BUG");
  ASSERT_NE(bug, nullptr);
  kxtest::SimpleKeyEntityData entity(bug);
  // A TABLE_NAME that is present but empty counts as another table, whereas a record without that
  // item is taken to belong to the entity.
  struct Case {
    const WCHAR* record;
    bool other;
  } cases[] = {
      {u"{\r\nTABLE_NAME:BUG\r\n}\r\n", false},
      {u"{\r\nTABLE_NAME:bug\r\n}\r\n", false},
      {u"{\r\nTABLE_NAME:REQ\r\n}\r\n", true},
      {u"{\r\nTABLE_NAME:\r\n}\r\n", true},
      {u"{\r\nID:3\r\n}\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.record));
    CFRec record(c.record);
    // The record has to be read before its items can be compared.
    ASSERT_EQ(record.ReadRecord(), 1);
    EXPECT_EQ(IsRecordOfOtherTable(record, entity), c.other);
  }
}

}  // namespace
