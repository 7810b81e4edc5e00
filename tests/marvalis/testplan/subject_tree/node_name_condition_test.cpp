// The name condition of the subject-tree lookups: every name is one quoted literal, with the
// backslashes and double quotes in it escaped as the filter texts escape them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "metadata/filter/condition_tokenizer.h"
#include "support/string_text.h"
#include "testplan/subject_tree/node_name_condition.h"

namespace {

TEST(SubjectNameCondition, QuotesEveryNameAndEscapesQuotesAndBackslashes) {
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"Folder1", u"\"Folder1\""},       {u"My subject", u"\"My subject\""}, {u"a\"b", u"\"a\\\"b\""},
      {u"c\\", u"\"c\\\\\""},             {u"x*", u"\"x*\""},                 {u"<5", u"\"<5\""},
      {u"", u"\"\""},
  };
  for (const auto& [name, condition] : cases) {
    EXPECT_EQ(kxtest::Text(Global::SubjectNameCondition(CBstr(name.c_str()))), condition)
        << kxtest::Utf8(CBstr(name.c_str()));
  }
}

TEST(SubjectNameCondition, StaysOneQuotedValueForTheConditionReader) {
  // A name with a double quote inside ends the value only at the closing quote.
  for (const std::u16string name : {u"Folder1", u"a\"b", u"say \"x\" now", u"a = b"}) {
    std::vector<CBstr> tokens;
    ConditionRefusal refusal;
    ASSERT_TRUE(TokenizeCondition(Global::SubjectNameCondition(CBstr(name.c_str())), false, false, tokens, refusal))
        << kxtest::Utf8(CBstr(name.c_str()));
    ASSERT_EQ(tokens.size(), 1u) << kxtest::Utf8(CBstr(name.c_str()));
    EXPECT_EQ(kxtest::Text(tokens[0]), kxtest::Text(Global::SubjectNameCondition(CBstr(name.c_str()))));
  }
}

}  // namespace
