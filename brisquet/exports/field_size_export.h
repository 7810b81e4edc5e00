// The body of the field-size exports: a column's size among the connection's fields of a table.
#pragma once

#include <cstdint>
#include <string_view>

// *fieldSize (when given) becomes the size of column `fieldName` of `table`: 0; a column the table
// does not have: "Field not found" (translated) and 2. Failures reach the caller.
int32_t WriteFieldSize(std::u16string_view table, const char* fieldName, int32_t* fieldSize);
