#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/records/cfrec.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"

namespace {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

std::u16string objectModelWrites(const Items& items) {
  CFRec r;
  for (const auto& [name, value] : items) r.AddItem(name.c_str(), value.c_str());
  CBstr text = r.GetRecordString();
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::u16string transportWrites(const Items& items) {
  TKxRecord r;
  for (const auto& [name, value] : items) r.Add(name, value);
  return r.GetText();
}

Items objectModelReads(const std::u16string& text) {
  CFRec r(text.c_str());
  EXPECT_EQ(r.ReadRecord(), 1);
  Items items;
  for (int i = 0; i < r.GetNumberOfAttributes(); ++i) items.emplace_back(r.GetAttributeName(i), r.GetValuePos(i));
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
  EXPECT_EQ(transportWrites(items), u"{\r\nMETHOD: \"POST\",\r\nID: \"12\"\r\n}\r\n");
  EXPECT_EQ(transportReads(objectModelWrites(items)), withLowerNames(items));
  EXPECT_EQ(objectModelReads(transportWrites(items)), items);
}

TEST(RecordTextInterop, RandomValuesCrossBothWays) {
  const std::u16string alphabet = u"ab \r\n{}\",:\\\t\u00e9\u4e2d\xd83d\xde00" u"0123456789ABCDEF";
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    Items items;
    int n = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < n; ++i) {
      std::u16string value;
      size_t length = random() % 41;
      for (size_t k = 0; k < length; ++k) value += alphabet[random() % alphabet.size()];
      items.emplace_back(u"Field" + std::u16string(1, static_cast<char16_t>(u'0' + i)), value);
    }
    EXPECT_EQ(transportReads(objectModelWrites(items)), withLowerNames(items)) << round;
    EXPECT_EQ(objectModelReads(transportWrites(items)), items) << round;
  }
}

}  // namespace
