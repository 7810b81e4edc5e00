// The plain-form reader against the full reader: whatever it accepts, it reads exactly as
// TKxFileRec does; whatever needs escapes, joins or error reporting it leaves to TKxFileRec.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/case_folding.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"
#include "support/plain_record_reader.h"
#include "support/transport_error.h"

namespace {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

// The full reader's items (names lower-cased), or nothing when it raises.
std::optional<Items> FullItems(const std::u16string& text) {
  TKxFileRec reader;
  reader.SetText(text);
  try {
    if (!reader.ReadRecord()) return std::nullopt;
  } catch (const ETransportError&) {
    return std::nullopt;
  }
  Items items;
  for (int i = 0; i < reader.Count(); ++i)
    items.emplace_back(reader.Record().GetNameAt(i), reader.Record().GetValueAt(i));
  return items;
}

// The plain reader's items with names lower-cased as the full reader keeps them.
std::optional<Items> PlainItems(const std::u16string& text) {
  std::vector<TPlainItem> plain;
  if (!ReadPlainRecord(text, plain)) return std::nullopt;
  Items items;
  for (const TPlainItem& item : plain) {
    std::u16string name(item.name);
    LowerCaseInPlace(name);
    items.emplace_back(std::move(name), std::u16string(item.value));
  }
  return items;
}

// Where the plain reader accepts a text, both give the same items.
void ExpectSameWhereAccepted(const std::u16string& text) {
  const std::optional<Items> plain = PlainItems(text);
  if (!plain) return;
  const std::optional<Items> full = FullItems(text);
  ASSERT_TRUE(full.has_value()) << "the plain reader accepted a text the full reader refuses";
  EXPECT_EQ(*plain, *full);
}

std::u16string RandomPlainValue(std::mt19937& random) {
  static const char16_t kPieces[] = {u'a', u'Z', u'0', u' ', u'\r', u'\n', u'\t', u'{', u'}', u'"',
                                     u'\\', u',', u':', u'\u00e9', u'\u4e2d', u'\u000b', u'\u0001'};
  std::uniform_int_distribution<size_t> length(0, 30);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::u16string value;
  for (size_t n = length(random); value.size() < n;) value.push_back(kPieces[pick(random)]);
  return value;
}

TEST(PlainRecordReader, ReadsWhatTheRecordWriterWritesAsTheFullReaderDoes) {
  std::mt19937 random(20261214);
  int plainTexts = 0;
  for (int round = 0; round < 300; ++round) {
    TKxRecord record;
    bool escapes = false;  // a short value with a quote or backslash is written escaped
    const int count = 1 + round % 9;
    for (int i = 0; i < count; ++i) {
      std::u16string value = RandomPlainValue(random);
      if (round % 2 == 0) std::erase_if(value, [](char16_t c) { return c == u'"' || c == u'\\'; });
      escapes = escapes || value.find_first_of(u"\\\"") != std::u16string::npos;
      record.Add(std::u16string(1, static_cast<char16_t>(u'0' + i)), value);
    }
    const std::u16string text = record.GetText();
    const std::optional<Items> plain = PlainItems(text);
    if (!escapes) { ASSERT_TRUE(plain.has_value()) << "the writer's form without escapes must be plain"; }
    if (!plain) continue;
    ++plainTexts;
    EXPECT_EQ(*plain, FullItems(text).value());
  }
  EXPECT_GE(plainTexts, 150);  // every other round writes no escapes
}

TEST(PlainRecordReader, HandWrittenFormsReadAsTheFullReaderReadsThem) {
  const std::u16string texts[] = {
      u"{0:a}",
      u"  \r\n{ 0 :  \"quoted value\" ,1:bare,2:\\00000003\\x,y }",
      u"{Name With Spaces: v}",          // a bare name runs to the colon, spaces included
      u"{0: \"line\nfeed\", 1: \"\"}",   // a line feed and an empty quoted value
      u"{0: }",                          // an empty bare value
      u"{0:\u000bv\u000c, 1:x}",         // vertical tab and form feed are blanks before a token
      u"{0:\"a\"}{1:\"b\"}",             // only the first record is read
      u"{0:\\0000000A\\\"{}\\,:\r\n \"}",  // a counted value holds anything
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    ASSERT_TRUE(PlainItems(text).has_value()) << "expected a plain text";
    ExpectSameWhereAccepted(text);
  }
}

TEST(PlainRecordReader, LeavesEscapesJoinsAndErrorsToTheFullReader) {
  const std::u16string texts[] = {
      u"{0:\"say \\\"hi\\\"\"}",     // escaped quotes
      u"{0:\"a\" \"b\"}",            // joined pieces
      u"{0:\\00000000\\x}",          // a counted value of length 0
      u"{0:\\not counted}",          // a backslash that does not start a count
      u"{0:\\0000000F\\short}",      // a count past the end
      u"{\"0\":x}",                  // a quoted name
      u"{}",                         // no items
      std::u16string(u"{0:a\0b}", 7),  // a NUL
      u"",
      u"x{0:a}",
      u"{0 a}",
      u"{0:a",
      u"{0:a;1:b}",
      u"{:a}",
      u"{0:\"unterminated}",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_FALSE(PlainItems(text).has_value());
  }
}

TEST(PlainRecordReader, MutatedRecordsNeverReadOtherwiseThanTheFullReaderReadsThem) {
  std::mt19937 random(7);
  static const char16_t kNoise[] = {u'{', u'}', u'"', u'\\', u',', u':', u' ', u'\n', u'0', u'F', u'\0'};
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    TKxRecord record;
    for (int i = 0; i < 3; ++i) record.Add(std::u16string(1, static_cast<char16_t>(u'0' + i)), RandomPlainValue(random));
    std::u16string text = record.GetText();
    std::uniform_int_distribution<size_t> at(0, text.size() - 1);
    for (int edits = 1 + round % 3; edits > 0; --edits) text[at(random)] = kNoise[random() % std::size(kNoise)];
    if (PlainItems(text)) ++accepted;
    ExpectSameWhereAccepted(text);
  }
  EXPECT_GT(accepted, 0);  // the mutations leave some texts plain, so the comparison is exercised
}

}  // namespace
