// Helpers for tests of the object model's field record: records as lists of (name, value) items,
// written and read back with CFRec, and random items carrying every character the forms must handle.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/records/cfrec.h"

namespace kx::test {

using RecordItems = std::vector<std::pair<std::u16string, std::u16string>>;

inline RecordItems ItemsOf(const CFRec& record) {
  RecordItems items;
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i)
    items.emplace_back(record.GetAttributeName(i), record.GetValuePos(i));
  return items;
}

inline std::u16string WriteWithCFRec(const RecordItems& items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name.c_str(), value.c_str());
  CBstr text = record.GetRecordString();
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The items of the first record of text; *result gets ReadRecord's answer when asked for.
inline RecordItems ReadWithCFRec(const std::u16string& text, int* result = nullptr) {
  CFRec record(text.c_str());
  int got = record.ReadRecord();
  if (result) *result = got;
  return ItemsOf(record);
}

// Up to maxItems items named prefix0, prefix1, ... whose values (0-40 units) mix CR LF, braces,
// quotes, colons, backslashes, tabs, digits that look like counts and non-ASCII, surrogates included.
inline RecordItems RandomRecordItems(std::mt19937& random, int minItems, int maxItems, const std::u16string& prefix) {
  static const std::u16string alphabet =
      u"ab \r\n{}\",:\\\t\u00e9\u4e2d\xd83d\xde00"
      u"0123456789ABCDEF";
  RecordItems items;
  int n = minItems + static_cast<int>(random() % static_cast<unsigned>(maxItems - minItems + 1));
  for (int i = 0; i < n; ++i) {
    std::u16string value;
    size_t length = random() % 41;
    for (size_t k = 0; k < length; ++k) value += alphabet[random() % alphabet.size()];
    items.emplace_back(prefix + std::u16string(1, static_cast<char16_t>(u'0' + i)), value);
  }
  return items;
}

}  // namespace kx::test
