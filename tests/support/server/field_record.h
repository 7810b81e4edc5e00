// The server side of the field-record text: a small reader of request records and a writer of
// answer records, on UTF-8 bytes. Counted values (\XXXXXXXX\) count UTF-16 code units, as the
// client writes them. Independent of the client's own reader, so the two check each other.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kxtest {

using FieldItems = std::vector<std::pair<std::string, std::string>>;

struct FieldRecordError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The items of the first record of the text, names as written. Throws FieldRecordError.
FieldItems ReadFieldRecord(std::string_view utf8);
// The items of every record of the text, in order (none for a blank text). Throws
// FieldRecordError.
std::vector<FieldItems> ReadFieldRecords(std::string_view utf8);
// The record text as the client's writer forms it: quoted values below 17 UTF-16 units,
// counted ones from 17 on.
std::string WriteFieldRecord(const FieldItems& items);

// The number of UTF-16 code units of a UTF-8 text.
size_t Utf16Length(std::string_view utf8);

}  // namespace kxtest
