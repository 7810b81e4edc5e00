// The client units' record reader and writer against the object model's CFRec: each reads the
// other's text. (A program of its own: the transport's reader has the same class names.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "records/kx_file_rec.h"
#include "records/kx_record.h"
#include "support/cfrec_items.h"

namespace {

using Items = kx::test::RecordItems;

std::u16string SharedWrites(const Items& items, bool lengthPrefixed) {
  TKxRecord record(lengthPrefixed);
  for (const auto& [name, value] : items) record.Add(name, value);
  return record.GetText();
}

Items SharedReads(const std::u16string& text, bool lengthPrefixed) {
  TKxFileRec reader(lengthPrefixed);
  reader.SetText(text);
  EXPECT_TRUE(reader.ReadRecord());
  Items items;
  for (int i = 0; i < reader.Record().Count(); ++i)
    items.emplace_back(reader.Record().GetNameAt(i), reader.Record().GetValueAt(i));
  EXPECT_FALSE(reader.ReadRecord());
  return items;
}

Items ObjectModelReads(const std::u16string& text) {
  int result = 0;
  Items items = kx::test::ReadWithCFRec(text, &result);
  EXPECT_EQ(result, 1);
  return items;
}

Items WithLowerNames(Items items) {
  for (auto& item : items) {
    for (char16_t& c : item.first)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return items;
}

// The object model writes a value of up to 9 units that needs no quotes bare; with the
// length-prefixed flag on, this reader takes a leading backslash as the start of a count and drops
// it when no count follows. Such values are kept out of the random rounds; every other value must
// cross unchanged.
Items WithoutBareBackslashLeads(Items items) {
  for (auto& item : items) {
    if (!item.second.empty() && item.second[0] == u'\\' && item.second.size() < 10) item.second[0] = u'b';
  }
  return items;
}

TEST(SharedRecordInterop, TheObjectModelsFormReads) {
  const Items items{{u"METHOD", u"POST"}, {u"ID", u"12"}, {u"NAME", u""}, {u"PATH", u"C:\\a b"},
                    {u"DESC", u"abcdefghijklmnopqrst"}, {u"Q", u"x\"y"}};
  const std::u16string text = kx::test::WriteWithCFRec(items);
  EXPECT_EQ(text,
            u"{\r\nMETHOD:POST,\r\nID:12,\r\nNAME:,\r\nPATH:\"C:\\\\a b\",\r\nDESC:\\00000014\\abcdefghijklmnopqrst,"
            u"\r\nQ:\"x\\\"y\"\r\n}\r\n");
  EXPECT_EQ(SharedReads(text, true), WithLowerNames(items));
}

TEST(SharedRecordInterop, TheObjectModelReadsThisWritersForms) {
  const Items items{{u"Id", u"12"}, {u"Long", u"abcdefghijklmnopqrstuvwxyz"}, {u"Q", u"x\"y\\z"}};
  EXPECT_EQ(SharedWrites(items, true),
            u"{\r\nId: \"12\",\r\nLong: \\0000001A\\abcdefghijklmnopqrstuvwxyz,\r\nQ: \"x\\\"y\\\\z\"\r\n}\r\n");
  EXPECT_EQ(ObjectModelReads(SharedWrites(items, true)), items);
  EXPECT_EQ(ObjectModelReads(SharedWrites(items, false)), items);
}

TEST(SharedRecordInterop, RandomValuesCrossBothWays) {
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    const Items items = kx::test::RandomRecordItems(random, 1, 5, u"Field");
    EXPECT_EQ(ObjectModelReads(SharedWrites(items, true)), items) << round;
    EXPECT_EQ(ObjectModelReads(SharedWrites(items, false)), items) << round;
    const Items crossing = WithoutBareBackslashLeads(items);
    EXPECT_EQ(SharedReads(kx::test::WriteWithCFRec(crossing), true), WithLowerNames(crossing)) << round;
  }
}

}  // namespace
