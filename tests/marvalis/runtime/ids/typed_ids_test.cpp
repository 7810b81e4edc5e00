// Entity id texts.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"

namespace {

// The constructors accept empty parts, and ToString then keeps the bare tags, as in
// DOMAIN:~PROJECT:~TYPE:~ID:-1. Such a text does not read back, because Parse refuses empty
// required parts, so the round trip holds just for ids whose parts are filled.
TEST(TypedIdsTest, TextForms) {
  struct Case {
    std::shared_ptr<CExtensibleID> id;
    const char16_t* text;
  } cases[] = {
      {std::make_shared<CExtensibleID>(u"TEST_DOMAIN", u"P1", 12, u"BUG"), u"DOMAIN:TEST_DOMAIN~PROJECT:P1~TYPE:BUG~ID:12"},
      {std::make_shared<CVersionedID>(u"D", u"P", 7, u"TEST", 2), u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:7~VERSION:2"},
      {std::make_shared<CVersionedID>(u"TEST_DOMAIN", u"P1", 12, u"BUG", 3),
       u"DOMAIN:TEST_DOMAIN~PROJECT:P1~TYPE:BUG~ID:12~VERSION:3"},
      {std::make_shared<CBaselinedID>(u"TEST_DOMAIN", u"P1", 12, u"BUG", 1005),
       u"DOMAIN:TEST_DOMAIN~PROJECT:P1~TYPE:BUG~ID:12~BASELINE:1005"},
      {std::make_shared<CExtensibleID>(u"", u"", -1, u""), u"DOMAIN:~PROJECT:~TYPE:~ID:-1"},
      {std::make_shared<CVersionedID>(u"d", u"p", -2147483647 - 1, u"t", -5),
       u"DOMAIN:d~PROJECT:p~TYPE:t~ID:-2147483648~VERSION:-5"},
  };
  // Through the base class: the text is the object's own.
  for (const auto& c : cases) EXPECT_EQ(kxtest::Text(c.id->ToString()), c.text);
}

TEST(TypedIdsTest, PartsAreCopies) {
  CVersionedID id(u"D", u"P", 7, u"TEST", 2);
  CBstr domain = id.GetDomain();
  // Appending to the returned text would show up in the id if GetDomain handed out its own
  // storage; the next line proves that the id still says D.
  domain += u"X";
  EXPECT_EQ(kxtest::Text(id.GetDomain()), u"D");
  EXPECT_EQ(kxtest::Text(id.GetProject()), u"P");
  EXPECT_EQ(kxtest::Text(id.GetType()), u"TEST");
  EXPECT_EQ(id.GetID(), 7);
  EXPECT_EQ(id.GetVersion(), 2);
  // The baseline is read from a temporary, which lives until the end of the full expression.
  EXPECT_EQ(CBaselinedID(u"D", u"P", 7, u"T", 9).GetBaseline(), 9);
}

}  // namespace
