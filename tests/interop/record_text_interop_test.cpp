/*
 * Checks that the object model's record code and the transport's TKxRecord and TKxFileRec can read
 * each other's text. A list of name and value pairs is written by one side, read by the other and
 * compared with the original list. The transport's reader gives names back in lower case, so that
 * direction is compared with a lowered copy, while the object model's reader must keep the letters
 * as written.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/cfrec_items.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"

namespace {

using Items = kx::test::RecordItems;

// Lowers A to Z only, so METHOD becomes method; digits and letters outside ASCII stay as they are.
std::u16string lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

std::u16string objectModelWrites(const Items& items) { return kx::test::WriteWithCFRec(items); }

std::u16string transportWrites(const Items& items) {
  TKxRecord r;
  for (const auto& [name, value] : items) r.Add(name, value);
  return r.GetText();
}

Items objectModelReads(const std::u16string& text) {
  int result = 0;
  Items items = kx::test::ReadWithCFRec(text, &result);
  EXPECT_EQ(result, 1);
  return items;
}

Items transportReads(const std::u16string& text) {
  TKxFileRec reader;
  reader.SetText(text);
  EXPECT_TRUE(reader.ReadRecord());
  Items items;
  for (int i = 0; i < reader.Count(); ++i) items.emplace_back(reader.Record().GetNameAt(i), reader.Record().GetValueAt(i));
  return items;
}

Items withLowerNames(Items items) {
  for (auto& item : items) item.first = lower(item.first);
  return items;
}

TEST(RecordTextInterop, TheSameRecordInBothForms) {
  const Items items{{u"METHOD", u"POST"}, {u"ID", u"12"}};
  EXPECT_EQ(objectModelWrites(items), u"{\r\nMETHOD:POST,\r\nID:12\r\n}\r\n");
  // Unlike the object model, the transport puts a blank after the colon and quotes even short
  // values.
  EXPECT_EQ(transportWrites(items), u"{\r\nMETHOD: \"POST\",\r\nID: \"12\"\r\n}\r\n");
  EXPECT_EQ(transportReads(objectModelWrites(items)), withLowerNames(items));
  EXPECT_EQ(objectModelReads(transportWrites(items)), items);
}

TEST(RecordTextInterop, RandomValuesCrossBothWays) {
  // The fixed seed repeats the same records on each run, so a reported round can be reproduced.
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    Items items = kx::test::RandomRecordItems(random, 1, 5, u"Field");
    EXPECT_EQ(transportReads(objectModelWrites(items)), withLowerNames(items)) << round;
    EXPECT_EQ(objectModelReads(transportWrites(items)), items) << round;
  }
}

}  // namespace
