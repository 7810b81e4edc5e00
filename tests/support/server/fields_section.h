// The "Fields" section text of the customization as a server writes it: the section record with
// DIGEST and DATA, DATA holding the column record (each column's 1-based position in the rows)
// and one positional row per field. Used by the tests and by the sample server.
#pragma once

#include <string>
#include <vector>

#include "support/server/field_record.h"

namespace kxtest {

// The 42 columns of a fields row, in the order the rows carry them.
const std::vector<std::string>& FieldsSectionColumns();

// One row: the values of the named columns (names as in FieldsSectionColumns, any letter case);
// the other columns are empty.
using FieldsRow = FieldItems;

// The section text of the rows. The column record lists the columns in FieldsSectionColumns
// order unless `columns` names another order (a row then carries its values in that order).
std::string FieldsSectionText(const std::string& digest, const std::vector<FieldsRow>& rows,
                              const std::vector<std::string>& columns = {});

// A typical row: table, column, label, column type, active and system flags; the rest as given
// in `more`.
FieldsRow FieldRow(const std::string& table, const std::string& column, const std::string& label,
                   const std::string& columnType, bool active, bool system, const FieldItems& more = {});

// The answer record of "GetByCodeValue" for one reference table: first item {table: nameColumn},
// then {code: value} per entry.
std::string ByCodeAnswerRecord(const std::string& table, const std::string& nameColumn,
                               const std::vector<std::pair<int, std::string>>& entries);

}  // namespace kxtest
