// The statement texts as the command's checks read them: placeholders, kinds, the table word of a
// write, a second statement, a top-level INTO, index fields and the index query.
#include <gtest/gtest.h>

#include <string>

#include "metadata/query/statement_text.h"

namespace {

struct CountCase {
  const char16_t* text;
  long count;
};

TEST(StatementText, CountsPlaceholdersAfterTheFirstWhereOutsideQuotes) {
  // After a WHERE in capitals only the marks behind it count, so the UPDATE gives 1. Without one
  // the whole text counts: "SELECT : FROM BUG where x = ?" gives 2. A text of 8 characters gives 0
  // while "SELECT ::", with 9, gives 2. A text that begins with [Filter], in either case, gives 0.
  const CountCase cases[] = {
      {u"SELECT a:b FROM BUG WHERE x = ':?' AND y = :1", 1},  // ':' before WHERE, quoted ':' and '?'
      {u"SELECT a FROM BUG where x = :1 AND y = ?", 2},       // lower-case "where": from the start
      {u"SELECT : FROM BUG where x = ?", 2},
      {u"SELECT :", 0},                                     // 8 characters
      {u"SELECT ::", 2},
      {u"[Filter]{a: ?, b: :}", 0},
      {u"[filter]x WHERE ?", 0},
      {u"UPDATE BUG SET A = ? WHERE B = ?", 1},
      {u"SELECT a FROM BUG WHERE", 0},
  };
  // The text is narrowed unit by unit for the failure message, which works because these cases are
  // plain ASCII.
  for (const CountCase& c : cases)
    EXPECT_EQ(Statement::CountPlaceholders(c.text), c.count) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(StatementText, ClassifiesByPrefixAndLength) {
  // The keyword alone is not enough: "SELECT" is kOther and "SELECT " with its blank is kSelect.
  // In the same way "[Filter]" needs at least one more character. Letter case does not matter.
  const std::pair<const char16_t*, Statement::Kind> cases[] = {
      {u"SELECT", Statement::kOther},        {u"select a from b", Statement::kSelect},
      {u"SELECT ", Statement::kSelect},      {u"[Filter]", Statement::kOther},
      {u"[Filter]{}", Statement::kSelect},   {u"[FILTER]x", Statement::kSelect},
      {u"UPDATE BUG", Statement::kUpdate},   {u"delete from bug", Statement::kDelete},
      {u"INSERT INTO X", Statement::kInsert}, {u"INSERT", Statement::kOther},
      {u"EXEC sp_x", Statement::kOther},     {u"", Statement::kOther},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(Statement::Classify(text), kind);
}

// The table word comes back in capitals, without owner, brackets or quotes. An empty result means
// that no table word was found where the statement should have one.
TEST(StatementText, ReadsTheTableWordOfAWrite) {
  EXPECT_EQ(Statement::InsertTable(u"INSERT INTO BUG (A) VALUES (1)"), u"BUG");
  EXPECT_EQ(Statement::InsertTable(u"INSERT INTO BUG(A) VALUES (1)"), u"BUG");
  // The comment is skipped, "dbo." is dropped, the brackets come off "bug" and the comma ends the
  // word, which leaves "BUG".
  EXPECT_EQ(Statement::InsertTable(u"insert into /* c */ dbo.[bug],x"), u"BUG");
  EXPECT_EQ(Statement::InsertTable(u"INSERT INTO"), u"");
  // The only INTO stands inside a literal and so is no keyword; a bare table name after INSERT is
  // not read either.
  EXPECT_EQ(Statement::InsertTable(u"INSERT BUG VALUES ('INTO X')"), u"");
  EXPECT_EQ(Statement::DeleteTable(u"DELETE FROM  BUG"), u"BUG");
  EXPECT_EQ(Statement::DeleteTable(u"delete from\tbug"), u"BUG");
  // A line comment ends at the line break, so the quoted name on the next line is still found.
  EXPECT_EQ(Statement::DeleteTable(u"DELETE FROM -- note\n\"REQ\";"), u"REQ");
  EXPECT_EQ(Statement::DeleteTable(u"DELETE FROM ;"), u"");
  EXPECT_EQ(Statement::DeleteTable(u"DELETE BUG"), u"");
  EXPECT_EQ(Statement::UpdateTable(u"UPDATE  BUG SET A=1"), u"BUG");
  EXPECT_EQ(Statement::UpdateTable(u"update\ntd.bug set a=1"), u"BUG");
  // The keyword must end before the name starts, otherwise the text is not read as an UPDATE.
  EXPECT_EQ(Statement::UpdateTable(u"UPDATEBUG SET A=1"), u"");
  EXPECT_EQ(Statement::UpdateTable(u"UPDATE"), u"");
}

TEST(StatementText, FindsASecondStatementOutsideLiteralsNamesAndComments) {
  // A semicolon counts only if something other than blanks, comments or further semicolons follows
  // it. The doubled quote in 'it''s; x' keeps the literal open, so its semicolon is skipped. In
  // the last case the commented semicolon is skipped too, but the next one is followed by x.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"SELECT 1; DELETE FROM BUG", true},
      {u"UPDATE BUG SET A=1; DELETE FROM REQ", true},
      {u"SELECT 1;", false},
      {u"SELECT 1;  \r\n -- done\n /* end */ ;", false},
      {u"SELECT ';'", false},
      {u"SELECT 'it''s; x' FROM BUG", false},
      {u"SELECT [a;b], \"c;d\" FROM BUG", false},
      {u"SELECT 1 -- ; DELETE FROM BUG", false},
      {u"SELECT 1 /* ; */ ; x", true},
  };
  for (const auto& [text, second] : cases) EXPECT_EQ(Statement::HasSecondStatement(text), second);
}

TEST(StatementText, FindsATopLevelInto) {
  EXPECT_TRUE(Statement::HasTopLevelInto(u"SELECT * INTO X FROM BUG"));
  // The "#" ends the word, so this is INTO followed by a table name. An underscore belongs to the
  // word, which is why BG_INTO below does not match.
  EXPECT_TRUE(Statement::HasTopLevelInto(u"select * into#t from bug"));
  EXPECT_FALSE(Statement::HasTopLevelInto(u"SELECT 'INTO' FROM BUG"));
  EXPECT_FALSE(Statement::HasTopLevelInto(u"SELECT [INTO] FROM BUG"));
  EXPECT_FALSE(Statement::HasTopLevelInto(u"SELECT BG_INTO FROM BUG"));
}

TEST(StatementText, IndexFieldsAreColumnNames) {
  // Commas separate the names, and a name may carry a table prefix, "$" or "#". Blanks within a
  // name need quotes or brackets, so "A B" fails. The strictness matters because BuildIndexQuery
  // puts the list into the statement as it stands.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"BG_BUG_ID, BG_STATUS", true},  {u"BUG.BG_BUG_ID", true},   {u"\"my col\", [x y]", true},
      {u"A$,B#", true},                 {u"x FROM BUG; DELETE FROM BUG --", false},
      {u"", false},                     {u"A,", false},              {u"A B", false},
      {u"count(*)", false},             {u"\"open", false},          {u"A -- c", false},
  };
  for (const auto& [fields, valid] : cases) EXPECT_EQ(Statement::AreColumnNames(fields), valid);
}

TEST(StatementText, BuildsTheIndexQueryFromTheFirstFromKeyword) {
  // The field list replaces what stands between SELECT and the first FROM keyword; the rest of the
  // statement is kept unchanged.
  EXPECT_EQ(Statement::BuildIndexQuery(u"SELECT * FROM BUG WHERE BG_STATUS = 'New'", u"BG_BUG_ID, BG_STATUS"),
            u"SELECT BG_BUG_ID, BG_STATUS FROM BUG WHERE BG_STATUS = 'New'");
  // The quoted 'FROM' and the column BG_FROM are passed over, and the keyword found keeps its
  // lower case in the result.
  EXPECT_EQ(Statement::BuildIndexQuery(u"SELECT 'FROM', BG_FROM from BUG", u"A"), u"SELECT A from BUG");
  // Without a FROM there is nothing to build on and the result is empty.
  EXPECT_EQ(Statement::BuildIndexQuery(u"SELECT 1", u"A"), u"");
}

}  // namespace
