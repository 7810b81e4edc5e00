// Random records written by TKxRecord read back unchanged through TKxFileRec.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/kx_file_rec.h"
#include "support/kx_record.h"

namespace {

// Lengths up to 40 fall on both sides of the 16-character limit, so quoted and counted values both
// occur. NUL is left out of the pieces because it would end the text for the reader.
std::u16string RandomRecordValue(std::mt19937& random) {
  // Characters that matter to the format, and non-ASCII units.
  static const char16_t kPieces[] = {u'a', u'Z', u'0', u' ', u'\r', u'\n', u'\t', u'{', u'}', u'"', u'\\',
                                     u',', u':', u'\u00e9', u'\u4e2d', u'\u007f', u'\u0001', u'\ufeff'};
  std::uniform_int_distribution<int> length(0, 40);
  // The upper bound is inclusive, so pick can give one number past the last index. That number
  // stands for the surrogate pair.
  std::uniform_int_distribution<int> pick(0, sizeof(kPieces) / sizeof(kPieces[0]));
  std::u16string value;
  const int n = length(random);
  // The pair adds two units at once, so a value can end up one unit longer than n.
  while (static_cast<int>(value.size()) < n) {
    const int which = pick(random);
    if (which == static_cast<int>(sizeof(kPieces) / sizeof(kPieces[0]))) {
      value += u"\U0001F600";  // a surrogate pair
    } else {
      value.push_back(kPieces[which]);
    }
  }
  return value;
}

TEST(KxRecordRoundTrip, RandomValuesReadBackUnchanged) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    // Several records in one text, as the writer's callers concatenate them.
    std::vector<std::vector<std::u16string>> records(1 + round % 3);
    std::u16string text;
    for (auto& values : records) {
      TKxRecord record;
      // Gives 0 to 6 items, so records without items are covered. Together with the 1 to 3 records
      // per text, each combination comes up within 21 rounds.
      const int items = round % 7;
      for (int i = 0; i < items; ++i) {
        values.push_back(RandomRecordValue(random));
        record.Add(u"Item_" + std::u16string(1, static_cast<char16_t>(u'A' + i)), values.back());
      }
      text += record.GetText();
    }
    TKxFileRec reader;
    reader.SetText(text);
    for (const auto& values : records) {
      ASSERT_TRUE(reader.ReadRecord()) << "round " << round;
      ASSERT_EQ(reader.Count(), static_cast<int>(values.size()));
      for (size_t i = 0; i < values.size(); ++i) {
        // The reader lowers names, so Item_A comes back as item_a; values must keep their case.
        EXPECT_EQ(reader.Record().GetNameAt(static_cast<int>(i)), u"item_" + std::u16string(1, u'a' + i));
        EXPECT_EQ(reader.Record().GetValueAt(static_cast<int>(i)), values[i]) << "round " << round << " item " << i;
      }
    }
    // Nothing may be left after the last record.
    EXPECT_FALSE(reader.ReadRecord());
  }
}

}  // namespace
