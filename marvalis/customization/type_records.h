// The record texts inside the types section's text: an entity's rows, a subtype's attributes and
// the typed-field tables, each a plain sequence of field records.
#pragma once

#include <vector>

#include "customization/section_text.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Every record of the text, in order; an empty text has none. 5100 "The customization section
// text is not readable." for a malformed text (out is then empty).
[[nodiscard]] HRESULT ReadTypeRecords(const WCHAR* text, std::vector<CSectionRecord>& records);

// The first record of a text, as a VARIANT carries it to LoadFromRecord: VT_BSTR with the record
// text. E_INVALIDARG for another type or a text without a record.
[[nodiscard]] HRESULT RecordOfVariant(const VARIANT& value, CSectionRecord& record);

// A record's item names joined with ":" (the typed fields' column list).
CBstr ColumnListOf(const CSectionRecord& columns);

// The decimal text of a number.
CBstr DecimalText(LONG value);

}  // namespace Global
