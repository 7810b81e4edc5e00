// The mail of a factory's items: the "MailEntity" record of the BUG test factory as its options,
// items and the connection's asynchronous-mail flag make it, MailEx's two items, the server's
// refusal with the lock released, and the late-bound Mail and MailEx with their defaults.
#include "framework/factory_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composed_extensible_factory.h"
#include "composed_factory_fixture.h"
#include "entity_services_doubles.h"
#include "kx/safearray.h"

namespace factorytest {
namespace {

// The request items of the n-th "MailEntity" call.
FieldItems MailSent(kxtest::ProtocolServer& server, size_t n) {
  // Calls are counted from zero in the order they were recorded. A missing call or one without
  // arguments gives an empty record, so the comparison in the test fails instead of reading past
  // the end.
  std::vector<kxtest::ServerCall> calls = server.CallsOf("MailEntity");
  if (calls.size() <= n || calls[n].arguments.empty()) return {};
  return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
}

// Drops the values but keeps order and repeats, so a comparison of the result also catches an item
// sent twice or in the wrong place.
std::vector<std::string> NamesOf(const FieldItems& items) {
  std::vector<std::string> names;
  for (const auto& [name, value] : items) names.push_back(name);
  return names;
}

// The first item of that name wins. The marker text keeps an item that was not sent apart from one
// sent with an empty value, as SendCc is.
std::string ValueOf(const FieldItems& items, const std::string& name) {
  for (const auto& [item, value] : items)
    if (item == name) return value;
  return "<absent>";
}

class FactoryMailTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    // A fatal failure in the base's SetUp leaves just that function, so without this check the
    // lines below would go on with a link that may not be there.
    if (HasFatalFailure()) return;
    ServerLink().Context()->SetConnection(&mail_);
    // The empty text counts as success. A test that wants a refusal sets its own handler under the
    // same name later.
    Server().SetCallHandler("MailEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    // The context was given the address of a member of this fixture, so it is taken back while
    // both the link and the member still exist.
    ServerLink().Context()->SetConnection(nullptr);
    FactoryTest::TearDown();
  }
  // One helper serves both calls: with bcc null the record is Mail's, with bcc set it gains
  // MailEx's two items. The copy recipients, the comment and the priority are left as FactoryMail
  // makes them, so the tests also see those defaults. The items are passed by address and must
  // live until the call returns.
  HRESULT Mail(const VARIANT& items, LONG option, const CBstr* bcc = nullptr) {
    FactoryMail mail;
    mail.items = &items;
    mail.sendTo = u"alice";
    mail.subject = u"Status";
    mail.option = option;
    mail.sendBcc = bcc;
    return Global::MailFactoryItems(*factory_, mail);
  }

  // The tests steer the connection through its object: asyncMail is the flag that goes into the
  // record, and failure is the error that stops a mail.
  auxtest::MailConnection mail_;
};

// The names that open the record when the items are a plain text. For other items FILTER is left
// out, so this list does not fit them.
const std::vector<std::string> kHead = {"Type", "SendTo", "SendCc", "FILTER", "Subject", "Comment"};

// The head is taken by value, so the insertion grows a copy and kHead stays the same for the next
// case.
std::vector<std::string> Plus(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The option is a set of bits. 24 is 8 + 16 and gives two items, while 0x20, 0x8000 and 0x10000
// give none. 32767 sets the fifteen lowest bits; without 0x20 fourteen remain, which matches the
// fourteen names beside SingleMail and ASYNC_MAIL_ENABLED. The names follow the record's own
// order, with SingleMail standing between Des_Step and Comment_as_body.
TEST_F(FactoryMailTest, TheRecordCarriesTheOptionItemsInTheTablesOrder) {
  struct Case {
    LONG option;
    std::vector<std::string> items;  // after Comment
  } cases[] = {
      {0, {"SingleMail", "ASYNC_MAIL_ENABLED"}},
      {0x20, {"SingleMail", "ASYNC_MAIL_ENABLED"}},
      {0x8000, {"SingleMail", "ASYNC_MAIL_ENABLED"}},
      {0x10000, {"SingleMail", "ASYNC_MAIL_ENABLED"}},
      {24, {"Cover_Test", "Des_Step", "SingleMail", "ASYNC_MAIL_ENABLED"}},
      {32767,
       {"Attachment", "History", "Text", "Cover_Test", "Des_Step", "SingleMail", "Comment_as_body", "Trace_Req",
        "Snapshot", "Activities", "Paths", "Linkage", "Run_Step", "Runs", "SEND_TO_OWNER_ON_ASYNC_FAIL",
        "ASYNC_MAIL_ENABLED"}},
  };
  const _variant_t filter(u"f");
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(Mail(filter, c.option), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Each mail that succeeds makes one call, so n walks the records in step with the cases. The
    // ASSERT above ends the test before a failed mail could shift that count.
    EXPECT_EQ(NamesOf(MailSent(Server(), n++)), Plus(kHead, c.items));
  }
  const FieldItems first = MailSent(Server(), 0);
  // The whole record of option 0, values included: SendCc and Comment were not set by the helper
  // and still go out as empty items.
  EXPECT_EQ(first, (FieldItems{{"Type", "BUG"},
                               {"SendTo", "alice"},
                               {"SendCc", ""},
                               {"FILTER", "f"},
                               {"Subject", "Status"},
                               {"Comment", ""},
                               {"SingleMail", "Y"},
                               {"ASYNC_MAIL_ENABLED", "N"}}));
  // Index 5 is the sixth case, option 32767, and shows that an item switched on by its bit has the
  // value Y.
  EXPECT_EQ(ValueOf(MailSent(Server(), 5), "Snapshot"), "Y");
}

TEST_F(FactoryMailTest, TheConnectionsFlagGivesYOrN) {
  const _variant_t filter(u"f");
  mail_.object->asyncMail = VARIANT_TRUE;
  ASSERT_EQ(Mail(filter, 0), S_OK);
  // VARIANT_TRUE is -1, so a comparison with it would take 1 for off. The test holds the flag to a
  // comparison with zero.
  mail_.object->asyncMail = 1;  // any value but zero is on
  ASSERT_EQ(Mail(filter, 0), S_OK);
  mail_.object->asyncMail = VARIANT_FALSE;
  ASSERT_EQ(Mail(filter, 0), S_OK);
  // The three records differ though the factory is the same, so the flag is read anew for each
  // mail.
  EXPECT_EQ(ValueOf(MailSent(Server(), 0), "ASYNC_MAIL_ENABLED"), "Y");
  EXPECT_EQ(ValueOf(MailSent(Server(), 1), "ASYNC_MAIL_ENABLED"), "Y");
  EXPECT_EQ(ValueOf(MailSent(Server(), 2), "ASYNC_MAIL_ENABLED"), "N");
}

TEST_F(FactoryMailTest, ItemsOtherThanAPlainTextSendNoFilter) {
  _variant_t array;
  // With the type set here, the _variant_t owns the array created next and destroys it at the end
  // of the test.
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(array.parray, nullptr);
  // A variant by reference owns nothing, so this string has to outlive the loop and is freed by
  // hand after it.
  BSTR referenced = SysAllocString(u"f");
  VARIANT byReference;
  byReference.vt = VT_BSTR | VT_BYREF;
  byReference.pbstrVal = &referenced;
  // The cases hold plain VARIANT copies that share the array and the string with the locals above.
  // The temporaries for the number and for empty have nothing to free, so their copies stay valid.
  struct Case {
    const char* name;
    VARIANT items;
  } cases[] = {
      {"an array of ids", array},
      {"the number 5", _variant_t(5L)},
      {"empty", _variant_t()},
      {"a text by reference", byReference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count before the call is also the zero-based index of the record this case sends.
    const size_t before = Server().CallCount("MailEntity");
    ASSERT_EQ(Mail(c.items, 0), S_OK);
    ASSERT_EQ(Server().CallCount("MailEntity"), before + 1);
    // FILTER is missing altogether rather than sent empty, and the mail still succeeds. The other
    // items keep their order.
    EXPECT_EQ(NamesOf(MailSent(Server(), before)),
              (std::vector<std::string>{"Type", "SendTo", "SendCc", "Subject", "Comment", "SingleMail",
                                        "ASYNC_MAIL_ENABLED"}));
  }
  SysFreeString(referenced);
}

TEST_F(FactoryMailTest, MailExEndsWithSendBccAndPriority) {
  const CBstr bcc(u"carol");
  ASSERT_EQ(Mail(_variant_t(u"f"), 0, &bcc), S_OK);
  const FieldItems sent = MailSent(Server(), 0);
  // Stops the test before the iterators below could step back past the start of a short record.
  ASSERT_GE(sent.size(), 3u);
  // Taking the asynchronous flag into the comparison shows that the two MailEx items follow right
  // behind it. The priority 3 comes without the helper setting one.
  EXPECT_EQ(FieldItems(sent.end() - 3, sent.end()),
            (FieldItems{{"ASYNC_MAIL_ENABLED", "N"}, {"SendBcc", "carol"}, {"priority", "3"}}));
}

TEST_F(FactoryMailTest, AFailureSendsNothingOrIsTheServersWithTheLockReleased) {
  // The connection itself fails here, before a request exists: its error is the result and the
  // server sees no call.
  mail_.object->failure = E_ACCESSDENIED;
  EXPECT_EQ(Mail(_variant_t(u"f"), 0), E_ACCESSDENIED);
  EXPECT_EQ(Server().CallCount("MailEntity"), 0u);
  EXPECT_TRUE(factory_->LockIsFree());
  // Clears the first error, so that the second half gets as far as the server.
  mail_.object->failure = S_OK;

  Server().SetCallHandler("MailEntity", [](const kxtest::ServerCall&) {
    return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040417u), "No mail server.")}};
  });
  // The server's code comes back unchanged. Its text is looked for inside the description, which
  // may hold more than that text.
  EXPECT_EQ(Mail(_variant_t(u"f"), 0), static_cast<HRESULT>(0x80040417u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"No mail server."), std::u16string::npos);
  // A lock kept on an error path would block the next caller, so it is checked after both kinds of
  // failure.
  EXPECT_TRUE(factory_->LockIsFree());
}

// The COM members: a late-bound call given only Items and SendTo takes the type library's
// defaults; MailEx where the class does not share it answers that it is not available.
class FactoryMailMembersTest : public ComposedFactoryTest {
 protected:
  // Sets up the same connection double and empty answer as the fixture above, but for a composed
  // factory that is reached through its COM interfaces.
  void SetUp() override {
    ComposedFactoryTest::SetUp();
    if (HasFatalFailure()) return;
    ServerLink().Context()->SetConnection(&mail_);
    Server().SetCallHandler("MailEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    ServerLink().Context()->SetConnection(nullptr);
    ComposedFactoryTest::TearDown();
  }
  auxtest::MailConnection mail_;
};

TEST_F(FactoryMailMembersTest, ALateBoundMailSendsTheDefaults) {
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The call goes by name with two arguments. The record shows what stands in for the others: an
  // empty subject, copy list and comment, and no option items.
  KxDispatchCall(dispatch, u"Mail", DISPATCH_METHOD, {_variant_t(u"f"), _variant_t(u"alice")});
  EXPECT_EQ(MailSent(Server(), 0), (FieldItems{{"Type", "BUG"},
                                               {"SendTo", "alice"},
                                               {"SendCc", ""},
                                               {"FILTER", "f"},
                                               {"Subject", ""},
                                               {"Comment", ""},
                                               {"SingleMail", "Y"},
                                               {"ASYNC_MAIL_ENABLED", "N"}}));
}

// A class whose coclass shares MailEx (the composed stub factory) sends it with the default
// priority; one that does not (the composed extensible factory) answers that it is not available.
TEST_F(FactoryMailMembersTest, MailExIsSentOnlyWhereTheClassSharesIt) {
  CComObject<kxtest::CTestStubFactory>* sharing = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestStubFactory>::CreateInstance(&sharing), S_OK);
  // CreateInstance returns an object with a reference count of zero, so this pointer takes the
  // first reference and keeps the object alive for the calls below.
  CComPtr<IUnknown> holdSharing(sharing->GetUnknown());
  // Bound to the fixture's link, so that its mail arrives at the same test server.
  ASSERT_EQ(static_cast<CBaseFactory*>(sharing)->BindToLink(ServerLink()), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(holdSharing->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The arguments are given in the order Items, SendTo, SendCc, SendBcc. The priority is left out
  // and is sent as 3.
  KxDispatchCall(dispatch, u"MailEx", DISPATCH_METHOD,
                 {_variant_t(u"f"), _variant_t(u"alice"), _variant_t(u""), _variant_t(u"carol")});
  const FieldItems sent = MailSent(Server(), 0);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(FieldItems(sent.end() - 2, sent.end()), (FieldItems{{"SendBcc", "carol"}, {"priority", "3"}}));

  CComObject<kxtest::CTestExtensibleFactory>* other = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleFactory>::CreateInstance(&other), S_OK);
  CComPtr<IUnknown> holdOther(other->GetUnknown());
  CComPtr<IMailableFactory> mailable;
  ASSERT_EQ(holdOther->QueryInterface(KxIidOf<IMailableFactory>(), reinterpret_cast<void**>(&mailable)), S_OK);
  // This factory is not bound to the link, and the member is called directly through the
  // interface. The interface is there even though the class does not offer the call.
  EXPECT_EQ(mailable->MailEx(_variant_t(u"f"), CComBSTR(u"alice"), nullptr, nullptr, KxMAIL_FLAGS(0), nullptr,
                             MAIL_PRIORITY_NORMAL, nullptr),
            E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"MailEx of the BUG factory is not available.");
  // The one call is the mail of the sharing factory above; the refusal sent nothing.
  EXPECT_EQ(Server().CallCount("MailEntity"), 1u);
}

}  // namespace
}  // namespace factorytest
