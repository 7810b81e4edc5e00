// TKxRecord: the transport's field record, an ordered list of (name, value) items, and the writer
// of its text form. Items keep the order of adding; names are kept as given and found without
// regard to case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TKxRecord {
 public:
  TKxRecord() = default;

  // Appends an item; an existing item of that name is not looked for.
  void Add(std::u16string_view name, std::u16string_view value);
  // Empties the list. The item strings stay allocated for the next record read or built into it.
  void Clear() { count_ = 0; }
  int Count() const { return static_cast<int>(count_); }

  // Position of the first item whose name equals name ignoring case; -1 when there is none.
  int IndexOf(std::u16string_view name) const;
  // The value of the first item of that name; empty when there is none.
  const std::u16string& GetValue(std::u16string_view name) const;
  // The value or name at a 0-based position; empty outside 0..Count-1.
  const std::u16string& GetValueAt(int index) const;
  const std::u16string& GetNameAt(int index) const;

  // The record's text. With the length-prefixed switch on (the default), values of 17 units or
  // more are written counted and shorter ones quoted; with it off every value is quoted.
  std::u16string GetText() const;
  // Appends the record's text to out; writing many records into one buffer this way spares a
  // string per record.
  void AppendText(std::u16string& out) const;

  bool LengthPrefixed() const { return lengthPrefixed_; }
  void SetLengthPrefixed(bool on) { lengthPrefixed_ = on; }

  // The slot of a new item, reused from an earlier record when there is one; the reader fills it
  // in place to avoid allocating per item.
  struct Item {
    std::u16string value;
    std::u16string name;
  };
  Item& AppendSlot();

 private:
  std::vector<Item> items_;
  size_t count_ = 0;
  bool lengthPrefixed_ = true;
};

// Writes a record's text item by item straight into a text, for records built only to be sent:
// no item strings are kept. A value may be given in pieces, written as their concatenation. The
// text is the one TKxRecord writes for the same items.
class TKxRecordWriter {
 public:
  // Appends the record's opening to out; out must outlive the writer.
  explicit TKxRecordWriter(std::u16string& out, bool lengthPrefixed = true);
  TKxRecordWriter(const TKxRecordWriter&) = delete;
  TKxRecordWriter& operator=(const TKxRecordWriter&) = delete;

  void Add(std::u16string_view name, std::initializer_list<std::u16string_view> valuePieces);
  // Appends the record's closing; nothing may be added after it.
  void Finish();

 private:
  std::u16string& out_;
  bool lengthPrefixed_;
  bool first_ = true;
};

// Names compare equal when they are equal after lower-casing each UTF-16 unit.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b);
