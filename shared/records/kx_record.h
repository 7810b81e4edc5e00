// TKxRecord: a field record of the client units, an ordered list of (name, value) items with
// duplicates kept, and the writer of its text form:
//   "{" then per item CR LF, the name (a backslash before each backslash and double quote), ": "
//   and the value part, "," between items, then CR LF "}" CR LF; "{" CR LF "}" CR LF when empty.
// The value part is the value in double quotes with a backslash before each backslash and double
// quote; with the length-prefixed flag on, a value of more than 16 UTF-16 units is instead a
// backslash, its length in exactly 8 upper-case hexadecimal digits, a backslash and the value
// as it stands. Lengths count UTF-16 units, as the object model's record does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TKxRecord {
 public:
  explicit TKxRecord(bool lengthPrefixed = false) : lengthPrefixed_(lengthPrefixed) {}

  // Appends an item as given.
  void Add(std::u16string_view name, std::u16string_view value);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

  // The position of the first item whose name equals name ignoring case; -1 when there is none.
  int IndexOf(std::u16string_view name) const;
  // The value or name at a position; empty outside 0 to Count() - 1.
  const std::u16string& GetValueAt(int index) const;
  const std::u16string& GetNameAt(int index) const;
  // The value of the first item of that name (ignoring case); empty when there is none.
  const std::u16string& GetValue(std::u16string_view name) const;

  // The record's text form.
  std::u16string GetText() const;

  bool LengthPrefixed() const { return lengthPrefixed_; }
  void SetLengthPrefixed(bool on) { lengthPrefixed_ = on; }

 private:
  struct Item {
    std::u16string name;
    std::u16string value;
  };
  std::vector<Item> items_;
  bool lengthPrefixed_;
};
