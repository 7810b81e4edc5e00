// A command's write checks as the module fills their seam: over the project's real permissions
// section, for a user of group 2.
#include <gtest/gtest.h>

#include "entity_fields_fixture.h"
#include "framework/statement_write_checks_maker.h"
#include "metadata/query/command.h"
#include "metadata_query.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/marvalis/permissions_doubles.h"

namespace statementchecks {
namespace {

using fieldvalues::EntityFieldsTest;

constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);     // 1421
constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);  // 1422

// Runs statements as a user of group 2, with the customization deciding which writes are let
// through.
class StatementWriteChecksTest : public EntityFieldsTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"2";
    return options;
  }
  void SetUp() override {
    EntityFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    // Puts the customization's maker into the seam before a test makes its first command.
    seams_.Install(&Global::SetStatementWriteChecksMaker, &Global::MakeCustomizationStatementWriteChecks);
  }

  // Makes a new command for each statement and returns only the result of its execution; the
  // recordset is dropped.
  HRESULT Execute(const char16_t* text) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(Global::MakeCommand(ServerLink(), true, false, &made), S_OK);
    CComPtr<ICommand2> command;
    made->QueryInterface(KxIidOf<ICommand2>(), reinterpret_cast<void**>(&command));
    EXPECT_EQ(command->put_CommandText(kxtest::Bstr(text)), S_OK);
    CComPtr<IDispatch> recordset;
    return command->Execute(&recordset);
  }
};

TEST_F(StatementWriteChecksTest, TheCustomizationDecidesTheWrites) {
  // Without table metadata the grant cannot be read.
  UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), {}));
  // Unreadable permissions block the write with a code of their own, apart from kNoRemove, so a
  // missing grant and an unknown one can be told apart.
  EXPECT_EQ(Execute(u"DELETE FROM BUG"), static_cast<HRESULT>(0x80041450));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Permissions are not initialized.");

  // The same fields, now with the table metadata, so the results below come from the rules
  // themselves.
  UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
  EXPECT_EQ(Execute(u"INSERT INTO BUG (BG_SUMMARY) VALUES ('x')"), kNoAdd);
  // The extra space and the lower-case table name are deliberate: the rule for BUG must still be
  // found, however the statement is written.
  EXPECT_EQ(Execute(u"DELETE FROM  bug WHERE BG_BUG_ID = 1"), kNoRemove);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  // The check comes before sending: none of the three refused statements reached the server.
  EXPECT_EQ(Server().CallCount("RunQuery"), 0u);
  // TEST has no add rule.
  Server().Enqueue("RunQuery", {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Pint(0), kxtest::TypedItem::Pint(1),
                                                                  kxtest::TypedItem::Str(""), kxtest::TypedItem::Str("")})}});
  // This one is let through and uses up the queued answer, which takes the call count from 0 to 1.
  EXPECT_EQ(Execute(u"INSERT INTO TEST (TS_NAME) VALUES ('x')"), S_OK);
  EXPECT_EQ(Server().CallCount("RunQuery"), 1u);
}

}  // namespace
}  // namespace statementchecks
