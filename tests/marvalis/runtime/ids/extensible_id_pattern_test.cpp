/*
 * Compares a pattern, made once from an id text and a type, with the longer way to the same
 * result. The longer way runs ReplaceNumericId on the source text and then Parse, and it supplies
 * the expected text and id for every number tried. Make has to succeed before Text or NewId is
 * used, since it gives an empty result for a text that is no extensible id.
 */
#include <gtest/gtest.h>

#include "runtime/ids/baselined_id.h"
#include "runtime/ids/extensible_id_pattern.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"

namespace {

TEST(ExtensibleIdPattern, TextsAndIdsAreThoseOfTheTextReadAgain) {
  const char16_t* texts[] = {
      u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:-1",
      u"DOMAIN:Default~PROJECT:Bench~TYPE:BUG~ID:17",
      u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:5~VERSION:3",
      u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:5~BASELINE:1001",
  };
  // The numbers vary in sign and digit count and include both ends of LONG. The lowest is written
  // as a difference because 2147483648 does not fit a 32-bit int.
  const LONG numbers[] = {0, 1, 9, 10, 12345, -1, -20, 2147483647, -2147483647 - 1};
  for (const char16_t* text : texts) {
    const auto pattern = CExtensibleIdPattern::Make(CBstr(text), CBstr(u"BUG"));
    ASSERT_TRUE(pattern) << kxtest::Utf8(CBstr(text));
    for (LONG number : numbers) {
      const CBstr expected = CExtensibleID::ReplaceNumericId(CBstr(text), number, CBstr(u"BUG"));
      EXPECT_EQ(kxtest::Utf8(pattern->Text(number)), kxtest::Utf8(expected)) << number;
      const auto id = pattern->NewId(number);
      const auto read = CExtensibleID::Parse(expected);
      ASSERT_TRUE(id && read);
      EXPECT_EQ(kxtest::Utf8(id->ToString()), kxtest::Utf8(read->ToString()));
      EXPECT_EQ(id->GetID(), number);
      EXPECT_EQ(dynamic_cast<CVersionedID*>(id.get()) != nullptr, dynamic_cast<CVersionedID*>(read.get()) != nullptr);
      EXPECT_EQ(dynamic_cast<CBaselinedID*>(id.get()) != nullptr, dynamic_cast<CBaselinedID*>(read.get()) != nullptr);
    }
  }
}

TEST(ExtensibleIdPattern, ATextThatIsNoExtensibleIdHasNone) {
  for (const char16_t* text : {u"", u"17", u"-1", u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:"})
    EXPECT_FALSE(CExtensibleIdPattern::Make(CBstr(text), CBstr(u"BUG"))) << kxtest::Utf8(CBstr(text));
}

}  // namespace
