/*
 * Tests how ParseTestSetRecord splits a text into a name and a designator: a text that reads as a
 * record supplies both from its first record, and otherwise the whole text becomes the name and
 * the designator is left empty.
 */
#include "records/test_set_record.h"

#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"

namespace {

TEST(ParseTestSetRecord, APlainNameOrTheRecordsTwoItems) {
  struct Case {
    const char16_t* text;
    const char16_t* name;
    const char16_t* designator;  // null: VT_EMPTY
  } cases[] = {
      {u"Regression", u"Regression", nullptr},
      {u"{test_set: \\00000005\\Smoke, testcycle_id: \"12~3\"}", u"Smoke", u"12~3"},
      {u"{Test_Set:\"a \\\"b\\\"\",TESTCYCLE_ID:\\00000011\\0123456789abcdefg}", u"a \"b\"", u"0123456789abcdefg"},
      {u"{testcycle_id: \"12~3\"}", u"", u"12~3"},
      {u"{test_set: \"Smoke\"}", u"Smoke", u""},
      {u"{}", u"", u""},
      {u"{test_set: \"first\"}{test_set: \"second\"}", u"first", u""},
      {u"{test_set:", u"{test_set:", nullptr},
      {u"{test_set: \"open", u"{test_set: \"open", nullptr},
      {u"Smoke {test_set: \"x\"}", u"Smoke {test_set: \"x\"}", nullptr},
      {u"", u"", nullptr},
      {u"   ", u"   ", nullptr},
  };
  for (const Case& c : cases) {
    // Both outputs start with other content, so a case passes only if the call overwrites them,
    // even where the expected result is empty.
    std::u16string name = u"previous";
    _variant_t designator(LONG{5});
    ParseTestSetRecord(c.text, name, designator);
    const std::string what = KxToUtf8(c.text);
    EXPECT_EQ(name, c.name) << what;
    if (!c.designator) {
      EXPECT_EQ(designator.vt, VT_EMPTY) << what;
      continue;
    }
    ASSERT_EQ(designator.vt, VT_BSTR) << what;
    // A null BSTR stands for an empty string; building a std::u16string from a null pointer would
    // be undefined.
    EXPECT_EQ(std::u16string(designator.bstrVal ? designator.bstrVal : u""), c.designator) << what;
  }
}

}  // namespace
