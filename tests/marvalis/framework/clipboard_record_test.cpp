// The clipboard record of a copy and the request of a paste, over a session of a known project.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "connection/login_info.h"
#include "connection/user_session.h"
#include "framework/clipboard_record.h"
#include "runtime/records/cfrec.h"
#include "kx/codepage.h"
#include "support/error_text.h"

namespace {

// Checks that a copy's record carries the identity of its session, and that a paste request keeps
// the clipboard's items and adds the target, the server and the mapped mode. The tests build texts
// through the Global functions or a CFRec and read single fields back with Value, which parses the
// text anew on each call. Value returns one marker for a text without a record and another for a
// missing field, so a failed comparison shows which of the two happened. The fixture makes its
// login and session from fixed strings, which the expected values repeat.
std::u16string Value(const CBstr& text, const WCHAR* name) {
  CFRec record(text);
  if (record.ReadRecord() != 1) return u"<no record>";
  const WCHAR* value = record.GetValue(name);
  return value ? std::u16string(value) : std::u16string(u"<absent>");
}

class ClipboardRecordTest : public testing::Test {
 protected:
  ClipboardRecordTest()
      : login_(std::make_unique<CLoginInfo>(CBstr(u"http://srv/znbin"), CBstr(u"alice"), CBstr(u"secret"), 0, 45000.0,
                                            CBstr(), CBstr(u"ls-41"), CBstr(u"ls-key-9"), CBstr())),
        session_(std::make_unique<CKxUserSession>(login_.get(), CBstr(u"ps-7"), CBstr(u"srv"), CBstr(u"DEFAULT"),
                                                  CBstr(u"Demo"), CBstr(u"demo_db"), CBstr(u"4"), CBstr(), false,
                                                  CBstr())) {}

  // Must stay declared before session_, which is given a raw pointer to it: members are destroyed
  // in reverse order, so the login outlives the session.
  std::unique_ptr<CLoginInfo> login_;
  std::unique_ptr<CKxUserSession> session_;
};

TEST_F(ClipboardRecordTest, ACopyNamesTheItemsTheProjectAndTheCopyingSession) {
  const CBstr record = Global::BuildClipboardRecord(u"BUG", u"5,7", *session_);
  const std::pair<const WCHAR*, std::u16string> expected[] = {
      {u"TYPE", u"BUG"},      {u"IDS", u"5,7"},         {u"DB", u"demo_db"},       {u"USER", u"alice"},
      {u"SERV", u"srv"},      {u"DOM1", u"DEFAULT"},    {u"SRC_PS_ID", u"ps-7"},   {u"SRC_LS_ID", u"ls-41"},
      {u"SRC_LS_KEY", u"ls-key-9"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Value(record, name), value) << KxToUtf8(name);
  EXPECT_TRUE(Global::IsClipboardOfSession(record, *session_));
}

TEST_F(ClipboardRecordTest, APasteSaysWhetherTheSourceIsThisProjectAndMapsTheMode) {
  struct Case {
    const char* name;
    std::u16string serv, db, domain;
    LONG mode;
    std::u16string same, mapped;
  };
  // The last three cases each change just one of domain, database and server, and a single
  // difference is enough for "N". Modes 0, 8, 16 and 1 come out as 0, 1, 2 and 1, so two different
  // modes can share a mapped value.
  const Case cases[] = {
      {"this project, letter case aside", u"SRV", u"DEMO_DB", u"default", 0, u"Y", u"0"},
      {"another domain", u"srv", u"demo_db", u"OTHER", 8, u"N", u"1"},
      {"another database", u"srv", u"other_db", u"DEFAULT", 16, u"N", u"2"},
      {"another server", u"elsewhere", u"demo_db", u"DEFAULT", 1, u"N", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFRec clipboard;
    clipboard.AddItem(u"TYPE", u"BUG");
    clipboard.AddItem(u"IDS", u"5");
    clipboard.AddItem(u"SERV", c.serv.c_str());
    clipboard.AddItem(u"DB", c.db.c_str());
    clipboard.AddItem(u"DOM1", c.domain.c_str());
    const CBstr text = clipboard.GetRecordString();
    // IsClipboardOfSession and the request's ISSAME field are held to the same expectation, so the
    // two answers cannot drift apart.
    EXPECT_EQ(Global::IsClipboardOfSession(text, *session_), c.same == u"Y");
    CBstr request;
    ASSERT_EQ(Global::BuildPasteRequest(text, u"12", c.mode, *session_, request), S_OK);
    EXPECT_EQ(Value(request, u"IDS"), u"5") << "the clipboard's items stay";
    EXPECT_EQ(Value(request, u"TARGET"), u"12");
    EXPECT_EQ(Value(request, u"SERV2"), u"srv");
    EXPECT_EQ(Value(request, u"ISSAME"), c.same);
    EXPECT_EQ(Value(request, u"COPY_PASTE_MODE"), c.mapped);
  }
}

TEST_F(ClipboardRecordTest, APasteRefusesAnUnknownModeAndATextWithoutRecord) {
  const CBstr clipboard = Global::BuildClipboardRecord(u"BUG", u"5", *session_);
  // The marker text shows whether a refused paste writes to its output. Both refusals below are
  // given this same string, so the one comparison after them covers both.
  CBstr request(u"untouched");
  EXPECT_LT(Global::BuildPasteRequest(clipboard, u"1", 3, *session_, request), 0) << "a combination of modes";
  EXPECT_EQ(Global::BuildPasteRequest(u"not a record", u"1", 0, *session_, request), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The clipboard text holds no copied items.");
  EXPECT_EQ(std::u16string(request.GetString()), u"untouched");
  EXPECT_FALSE(Global::IsClipboardOfSession(u"", *session_));
}

}  // namespace
