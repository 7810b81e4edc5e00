// Reading extensible id texts back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kx/comerror.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"

namespace {

// None stands for the null pointer that Parse gives for a text it does not accept, so every
// outcome of a parse, refusal included, can be compared as one value.
enum class Kind { None, Plain, Versioned, Baselined };

// Baselined is asked before Versioned, so an object that passed both casts would count as
// Baselined. Plain is what remains when both casts fail, which means a further subclass would be
// reported as Plain until it gets a branch here.
Kind KindOf(const CExtensibleID* id) {
  if (!id) return Kind::None;
  if (dynamic_cast<const CBaselinedID*>(id)) return Kind::Baselined;
  if (dynamic_cast<const CVersionedID*>(id)) return Kind::Versioned;
  return Kind::Plain;
}

const char16_t kPlain[] = u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5";

TEST(ExtensibleIdParseTest, TextsAndWhatTheyGive) {
  struct Case {
    const char16_t* text;
    Kind kind;
    // Digits beyond the range of LONG saturate and do not wrap: ID:99999999999 is expected to read
    // as 2147483647. In the None rows this field is a filler that is not compared.
    LONG number;
    // When a text carries both tags, the baseline decides: BASELINE:4 with VERSION:2 gives a
    // baselined id with 4. An empty BASELINE: part counts as absent, so the row with VERSION:3
    // falls back to a versioned id with 3. Plain rows leave this unchecked.
    LONG extra;  // version or baseline
    const char16_t* type;
  } cases[] = {
      {kPlain, Kind::Plain, 5, 0, u"BUG"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5~VERSION:2", Kind::Versioned, 5, 2, u"BUG"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5~BASELINE:4~VERSION:2", Kind::Baselined, 5, 4, u"BUG"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5~BASELINE:~VERSION:3", Kind::Versioned, 5, 3, u"BUG"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:-12", Kind::Plain, -12, 0, u"BUG"},
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:99999999999", Kind::Plain, 2147483647, 0, u"TEST"},
      // The tags are found wherever they stand.
      {u"TYPE:REQ~ID:8~PROJECT:P~DOMAIN:D", Kind::Plain, 8, 0, u"REQ"},
      // A non-empty ID part without digits reads as 0.
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:x", Kind::Plain, 0, 0, u"BUG"},
      // An empty required part, or none at all.
      {u"DOMAIN:~PROJECT:P~TYPE:BUG~ID:5", Kind::None, 0, 0, nullptr},
      {u"DOMAIN:D~PROJECT:~TYPE:BUG~ID:5", Kind::None, 0, 0, nullptr},
      {u"DOMAIN:D~PROJECT:P~TYPE:~ID:5", Kind::None, 0, 0, nullptr},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:", Kind::None, 0, 0, nullptr},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~NUM:5", Kind::None, 0, 0, nullptr},
      {u"domain:D~project:P~type:BUG~id:5", Kind::None, 0, 0, nullptr},
      {u"17", Kind::None, 0, 0, nullptr},
      {u"", Kind::None, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const std::unique_ptr<CExtensibleID> id = CExtensibleID::Parse(c.text);
    // This has to be an ASSERT, because the static_casts at the end of the loop rely on the kind
    // having been confirmed.
    ASSERT_EQ(KindOf(id.get()), c.kind);
    EXPECT_EQ(CExtensibleID::IsExtensibleIdText(c.text), c.kind != Kind::None);
    // ParseNumericId answers -1 for a text that is no id. Negative numbers are legal in ids, as
    // the row with -12 shows, so callers that must tell the two apart should ask
    // IsExtensibleIdText.
    EXPECT_EQ(CExtensibleID::ParseNumericId(c.text), c.kind == Kind::None ? -1 : c.number);
    // The None rows end here, before their null type would be used as a text.
    if (!id) continue;
    EXPECT_EQ(id->GetID(), c.number);
    EXPECT_EQ(kxtest::Text(id->GetType()), c.type);
    EXPECT_EQ(kxtest::Text(id->GetDomain()), u"D");
    EXPECT_EQ(kxtest::Text(id->GetProject()), u"P");
    if (c.kind == Kind::Versioned) { EXPECT_EQ(static_cast<CVersionedID*>(id.get())->GetVersion(), c.extra); }
    if (c.kind == Kind::Baselined) { EXPECT_EQ(static_cast<CBaselinedID*>(id.get())->GetBaseline(), c.extra); }
  }
}

// The four required tags, DOMAIN:, PROJECT:, TYPE: and ID:, take 7 + 8 + 5 + 3 = 23 characters
// before a value or separator is added, so 22 cannot hold a full id. The first sample is kPlain
// cut in the middle of its TYPE: tag, and the last has no tags at all.
TEST(ExtensibleIdParseTest, NoTextOfTwentyTwoCharactersParses) {
  const std::u16string texts[] = {
      std::u16string(kPlain).substr(0, 22),
      u"DOMAIN:D~PROJECT:P~ID:",
      u"TYPE:B~ID:1~DOMAIN:D~P",
      std::u16string(22, u'x'),
  };
  for (const std::u16string& text : texts) {
    ASSERT_EQ(text.size(), 22u);
    const std::unique_ptr<CExtensibleID> id = CExtensibleID::Parse(text.c_str());
    EXPECT_EQ(id.get(), nullptr);
    EXPECT_FALSE(CExtensibleID::IsExtensibleIdText(text.c_str()));
  }
}

TEST(ExtensibleIdParseTest, TextOfAnIdParsesBackToAnEqualId) {
  const std::shared_ptr<CExtensibleID> ids[] = {
      std::make_shared<CExtensibleID>(u"DEFAULT", u"Demo", 17, u"BUG"),
      std::make_shared<CVersionedID>(u"DEFAULT", u"Demo", 3, u"TEST", 7),
      std::make_shared<CBaselinedID>(u"D1", u"P 2", -10, u"REQ", 1005),
  };
  for (const auto& original : ids) {
    // The samples cover one id of each kind, with a negative number and a project name containing
    // a blank, both of which must survive the round trip.
    const std::unique_ptr<CExtensibleID> back = CExtensibleID::Parse(original->ToString());
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(KindOf(back.get()), KindOf(original.get()));
    // The text holds every part of an id, so equal texts stand in for comparing the parts one by
    // one.
    EXPECT_EQ(kxtest::Text(back->ToString()), kxtest::Text(original->ToString()));
  }
}

// GetTaggedPart returns what lies between the tag and the next '~' or the end of the text. It
// matches case exactly and takes the first occurrence, so A:1~A:2 gives 1. A missing tag and an
// empty part both give an empty text and cannot be told apart by the result.
TEST(ExtensibleIdParseTest, TaggedParts) {
  struct Case {
    const char16_t* text;
    const char16_t* tag;
    const char16_t* part;
  } cases[] = {
      {u"DOMAIN:D1~PROJECT:P1~TYPE:BUG~ID:17", u"PROJECT:", u"P1"},
      {u"DOMAIN:D1~PROJECT:P1~TYPE:BUG~ID:17", u"ID:", u"17"},
      {u"DOMAIN:D1~PROJECT:P1~TYPE:BUG~ID:17", u"VERSION:", u""},
      {u"DOMAIN:D1~PROJECT:P1~TYPE:BUG~ID:17", u"type:", u""},
      {u"A:1~A:2", u"A:", u"1"},
      {u"A:~B:2", u"A:", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kxtest::Text(CExtensibleID::GetTaggedPart(c.text, c.tag)), c.part) << "case " << (&c - cases);
}

TEST(ExtensibleIdParseTest, ReplaceNumericIdKeepsTheKindAndChangesNumberAndType) {
  // The old number goes together with its sign: -10 becomes 44, not -44, and the VERSION part
  // behind it is carried over.
  EXPECT_EQ(kxtest::Text(CExtensibleID::ReplaceNumericId(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:-10~VERSION:2", 44, u"TEST")),
            u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:44~VERSION:2");
  EXPECT_EQ(kxtest::Text(CExtensibleID::ReplaceNumericId(kPlain, 6, u"BUG")), u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:6");
  try {
    CExtensibleID::ReplaceNumericId(u"17", 6, u"BUG");
    // Reached when the call returns without throwing, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "a plain number is no extensible id text";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_INVALIDARG);
  }
}

TEST(ExtensibleIdParseTest, SetTypeReplacesOnlyTheType) {
  CVersionedID id(u"D", u"P", 9, u"BUG", 4);
  // SetType changes the object it is given, so the same id, still at version 4, is read
  // afterwards.
  CExtensibleID::SetType(id, u"REQ");
  EXPECT_EQ(kxtest::Text(id.ToString()), u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:9~VERSION:4");
}

}  // namespace
