// Reading a record text in its plain form without copying it: the items of the first record as
// views into the text. The answers of server calls come in this form (bare names, quoted values
// without escapes, counted values), and reading them this way spares the full reader's copies.
//
//   std::vector<TPlainItem> items;
//   if (ReadPlainRecord(text, items)) ... items[i].name, items[i].value ...
//   else ... TKxFileRec gives the items, or the text's syntax error ...
#pragma once

#include <string_view>
#include <vector>

struct TPlainItem {
  std::u16string_view name;   // as written: not lower-cased
  std::u16string_view value;
};

// The items of the first record of `text`, as TKxFileRec (reading counted values) gives them but
// with names as written. False, with `items` unspecified, when the text needs the full reader:
// a quoted value with an escape or made of joined pieces, a counted value of length 0, a token
// that starts with a backslash but is not counted, a NUL, a record with no items, or any
// syntax error.
[[nodiscard]] bool ReadPlainRecord(std::u16string_view text, std::vector<TPlainItem>& items);
