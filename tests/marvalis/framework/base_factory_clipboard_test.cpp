// A factory's copy and paste over the loopback server: the clipboard record of the session, which
// never reaches the log with its key in clear, and the paste request with its answers.
#include <gtest/gtest.h>

#include <string>

#include "base_factory_fixture.h"
#include "connection/user_session.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "support/link_answers.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/server/wire_protocol.h"

namespace factorytest {
namespace {

// Gives the first item of that name; a later duplicate is ignored. A missing item yields
// "<absent>" and not an empty string, so that an item sent empty and one not sent at all fail
// differently.
std::string ItemOf(const FieldItems& items, const std::string& name) {
  for (const auto& [item, value] : items)
    if (item == name) return value;
  return "<absent>";
}

class ClipboardTest : public FactoryTest {
 protected:
  // A clipboard record of the project's server and database in the domain.
  std::u16string Clipboard(const char16_t* domain) {
    // Server and database are the session's own, so the domain alone decides whether the record
    // belongs to this project: "default" does, "OTHER" does not.
    CKxUserSession* session = ServerLink().UserSession();
    CFRec record;
    record.AddItem(u"TYPE", u"BUG");
    record.AddItem(u"IDS", u"5,7");
    record.AddItem(u"DB", session->DBName());
    record.AddItem(u"SERV", session->ServerHost());
    record.AddItem(u"DOM1", domain);
    return Text(record.GetRecordString());
  }
  // Reads the record in the first argument of the n-th PasteData call, counted from 0. Nothing
  // here checks `n`, so that paste must already have been sent.
  FieldItems PasteRequest(size_t n = 0) {
    return kxtest::ReadFieldRecord(Server().CallsOf("PasteData")[n].arguments[0].value);
  }
  size_t Pastes() { return Server().CallCount("PasteData"); }
};

TEST_F(ClipboardTest, ACopyIsTheSessionsRecordAndItsKeyNeverReachesTheLog) {
  CKxUserSession* session = ServerLink().UserSession();
  const std::u16string key = Text(session->LoginSessionKey());
  // An empty key would be found at position 0 of any text and make the log check below fail for
  // the wrong reason.
  ASSERT_FALSE(key.empty());
  // The global queue is swapped for a local one around this single call. It must be put back
  // before the first ASSERT, which could leave the test with the global pointing at a destroyed
  // object; hence the result is kept in `hr` and checked afterwards.
  CLogMQ queue(CLogMQ::kEverything);
  CLogMQ* saved = g_pLogMQ;
  g_pLogMQ = &queue;
  BSTR text = nullptr;
  const HRESULT hr = factory_->CopyToClipBoard(u"5,7", &text);
  g_pLogMQ = saved;
  ASSERT_EQ(hr, S_OK);
  const CBstr record(kxtest::TakeText(text).c_str());
  const FieldItems items = kxtest::ReadFieldRecord(Utf8(record));
  EXPECT_EQ(ItemOf(items, "TYPE"), "BUG");
  EXPECT_EQ(ItemOf(items, "IDS"), "5,7");
  EXPECT_EQ(ItemOf(items, "USER"), "alice");
  EXPECT_EQ(ItemOf(items, "SRC_LS_KEY"), KxToUtf8(key)) << "the server needs it for a paste from here";
  EXPECT_EQ(ItemOf(items, "SRC_LS_ID"), Utf8(session->LoginSessionId()));
  EXPECT_EQ(ItemOf(items, "SRC_PS_ID"), Utf8(session->ProjectSessionId()));
  EXPECT_TRUE(factory_->IsPasteToCurrentProject(record));

  CBstr logged;
  queue.TakeBatch(queue.Capacity(), logged);
  // Without this check an empty log would pass the next one.
  EXPECT_NE(Text(logged).find(u"CopyToClipBoard"), std::u16string::npos) << "the copy was logged";
  EXPECT_EQ(Text(logged).find(key), std::u16string::npos) << "the key reached the log in clear";

  EXPECT_EQ(factory_->CopyToClipBoard(u"5", nullptr), E_POINTER);
}

// The caller's mode is not sent as it stands: 8 goes out as "1" and 2 as "2". ISSAME in the
// request has to agree with what IsPasteToCurrentProject says of the same record.
TEST_F(ClipboardTest, APasteFromAnotherDomainSaysSoAndMapsTheMode) {
  struct Case {
    const char* name;
    const char16_t* domain;
    LONG mode;
    std::string same, mapped;
  };
  const Case cases[] = {
      {"another domain, a 'use' mode", u"OTHER", 8, "N", "1"},
      {"this project, a 'create' mode", u"default", 2, "Y", "2"},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("PasteData", kxtest::TextAnswer("pasted"));
    CBstr result;
    ASSERT_EQ(factory_->PasteFromClipBoard(Clipboard(c.domain).c_str(), u"12", c.mode, result), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Text(result), u"pasted");
    // Requests pile up over the loop, so `n` moves with the cases: the first reads request 0, the
    // second request 1.
    const FieldItems sent = PasteRequest(n++);
    EXPECT_EQ(ItemOf(sent, "IDS"), "5,7");
    EXPECT_EQ(ItemOf(sent, "TARGET"), "12");
    EXPECT_EQ(ItemOf(sent, "ISSAME"), c.same);
    EXPECT_EQ(ItemOf(sent, "COPY_PASTE_MODE"), c.mapped);
    EXPECT_EQ(factory_->IsPasteToCurrentProject(Clipboard(c.domain).c_str()), c.same == "Y");
  }
}

TEST_F(ClipboardTest, APasteIsRefusedWithoutClipboardWithoutTheAddRightAndOnTheServersRefusal) {
  CBstr result;
  // The answer 1 is S_FALSE, a success code, so a caller testing only for failure would take this
  // for a paste.
  EXPECT_EQ(factory_->PasteFromClipBoard(nullptr, u"12", 0, result), 1);

  Server().Enqueue("PasteData", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x8004041Fu), "The test already exists.")}});
  // The server's own code comes back unchanged, and its message is part of the error description.
  EXPECT_EQ(factory_->PasteFromClipBoard(Clipboard(u"OTHER").c_str(), u"12", 0, result),
            static_cast<HRESULT>(0x8004041F));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"The test already exists."), std::u16string::npos);

  // This has to follow the server's refusal: once the add right is gone, a paste ends before any
  // request is made.
  UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
  EXPECT_EQ(factory_->PasteFromClipBoard(Clipboard(u"OTHER").c_str(), u"12", 0, result),
            static_cast<HRESULT>(0x8004058D));
  // The one request is the paste the server refused; neither the null clipboard nor the missing
  // right added another.
  EXPECT_EQ(Pastes(), 1u) << "the refused paste sent nothing";
}

}  // namespace
}  // namespace factorytest
