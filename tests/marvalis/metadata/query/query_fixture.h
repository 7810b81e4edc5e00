// The commands' fixture: the logged-in server link, commands made by the connection's maker,
// scripted RunQuery answers and result files, and a fake of the statement write checks that
// records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "metadata/query/command.h"
#include "metadata/query/statement_write_checks.h"
#include "metadata_query.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace querytest {

using kxtest::Bstr;
using kxtest::OutBstr;

// What the fake write checks answer, and what they were asked ("add BUG", "modify BUG",
// "grant BUG").
struct WriteChecksScript {
  // The defaults allow everything, so a test sets only the answer it wants refused.
  HRESULT add = S_OK;
  HRESULT modify = S_OK;
  HRESULT grantResult = S_OK;
  std::u16string grant;
  // Kept in the order asked, across all commands of a test, until the test clears it.
  std::vector<std::string> asked;
};

// The maker is a plain function and can't carry a test's state, so the fake finds the running
// test's script through this one pointer. It is null outside a test, and the fake uses it without
// looking.
inline WriteChecksScript*& CurrentScript() {
  static WriteChecksScript* script = nullptr;
  return script;
}

// Holds no state of its own: answers are read from the script at the time of each question, so a
// test may change them after the command is made.
class FakeWriteChecks final : public IStatementWriteChecks {
 public:
  HRESULT VerifyAdd(const WCHAR* table) override { return Ask("add ", table, CurrentScript()->add); }
  HRESULT VerifyModify(const WCHAR* table) override { return Ask("modify ", table, CurrentScript()->modify); }
  HRESULT DeleteGrant(const WCHAR* table, CBstr& grant) override {
    // The grant is filled in even when grantResult is a failure.
    grant = CurrentScript()->grant.c_str();
    return Ask("grant ", table, CurrentScript()->grantResult);
  }

 private:
  static HRESULT Ask(const char* what, const WCHAR* table, HRESULT answer) {
    // The table is recorded just as the command passed it, which lets tests see how the name was
    // cut from the statement.
    CurrentScript()->asked.push_back(what + KxToUtf8(table));
    return answer;
  }
};

inline HRESULT MakeFakeWriteChecks(const CRemApiLinkXPtr&, std::unique_ptr<IStatementWriteChecks>& checks) {
  // Each request gets its own object, owned by the caller, and all of them write to the same
  // script.
  checks = std::make_unique<FakeWriteChecks>();
  return S_OK;
}

// A structure record of columns {NAME, TYPE, SIZE}, and a data text of row records.
inline std::u16string Structure(const std::vector<std::u16string>& names) {
  CFRec structure;
  // Type and size are made up from the position so that columns differ: names A and B give item
  // "0" with type 3 and size 10, and item "1" with type 4 and size 20.
  for (size_t i = 0; i < names.size(); ++i) {
    CFRec column;
    column.AddItem(u"NAME", names[i].c_str());
    column.AddLong(u"TYPE", static_cast<LONG>(i + 3));
    column.AddLong(u"SIZE", static_cast<LONG>(10 * (i + 1)));
    structure.AddItem(CBstr(static_cast<int>(i)).GetString(), column.GetRecordString().GetString());
  }
  return structure.GetRecordString().GetString();
}

// Row items are keyed by column number, the same keys that Structure uses. The records follow each
// other with nothing between them, and no rows give an empty text.
inline std::u16string Rows(const std::vector<std::vector<std::u16string>>& rows) {
  std::u16string text;
  for (const auto& row : rows) {
    CFRec record;
    for (size_t i = 0; i < row.size(); ++i) record.AddItem(CBstr(static_cast<int>(i)).GetString(), row[i].c_str());
    text += record.GetRecordString().GetString();
  }
  return text;
}

// RunQuery's answer: ActualRecCount, RowsAffected, OutStructure, OutData.
inline kxtest::WireAnswer RunQueryAnswer(long long rowsAffected, const std::u16string& structure = {},
                                         const std::u16string& data = {}) {
  // The values are read by position, so their order matters. The record count is sent as 0 even
  // when the data holds rows, and with the default texts the answer is that of a write.
  return {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Pint(0), kxtest::TypedItem::Pint(rowsAffected),
                                           kxtest::TypedItem::Str(KxToUtf8(structure)),
                                           kxtest::TypedItem::Str(KxToUtf8(data))})}};
}

class QueryTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    // Must be set before a command runs a write check, since the fake follows this pointer.
    CurrentScript() = &script_;
  }
  void TearDown() override {
    // The script is a member of this fixture, so the pointer must not outlive the test.
    CurrentScript() = nullptr;
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // Goes through the connection's own maker. By default the command takes the checked road and may
  // write.
  CComPtr<ICommand2> Command(bool validated = true, bool readOnly = false) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(Global::MakeCommand(ServerLink(), validated, readOnly, &made), S_OK);
    CComPtr<ICommand2> command;
    if (made) made->QueryInterface(KxIidOf<ICommand2>(), reinterpret_cast<void**>(&command));
    EXPECT_NE(command, nullptr);
    return command;
  }

  CComPtr<ICommand2> CommandWith(const char16_t* text, bool readOnly = false) {
    CComPtr<ICommand2> command = Command(true, readOnly);
    // Guarded because a failed expectation in Command doesn't stop the test, and the pointer may
    // be null here.
    if (command) { EXPECT_EQ(command->put_CommandText(Bstr(text)), S_OK); }
    return command;
  }

  // Gives null for a null object and for one without the interface, so callers can use it on a
  // failed run's result.
  static CComPtr<IRecordset> AsRecordset(IDispatch* made) {
    CComPtr<IRecordset> recordset;
    if (made) made->QueryInterface(KxIidOf<IRecordset>(), reinterpret_cast<void**>(&recordset));
    return recordset;
  }

  // The SQL texts RunQuery received, in order.
  std::vector<std::string> SentSql() {
    // Refused statements leave no trace here, so the list also shows what was not sent.
    std::vector<std::string> sent;
    for (const kxtest::ServerCall& call : Server().CallsOf("RunQuery"))
      sent.push_back(call.arguments.empty() ? "<none>" : call.arguments[0].value);
    return sent;
  }

  WriteChecksScript script_;
  // Installed while the fixture is built, before SetUp runs. Members are destroyed in reverse
  // order, so this guard goes before the script that the fake relies on.
  kxtest::SeamGuard<Global::StatementWriteChecksMaker> checks_{&Global::SetStatementWriteChecksMaker,
                                                               &MakeFakeWriteChecks};
};

}  // namespace querytest
