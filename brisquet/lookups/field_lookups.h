// Field labels and sizes: a user label resolved to its column, a column's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/comutil.h"

// The column of `name`: the name itself when it begins with `prefix` (case ignored, "TS_"), else
// the DBColumnName of the first active field of the factory whose UserLabel equals the name (case
// ignored). Failures leave the name.
void ResolveFieldLabel(const _variant_t& factory, std::u16string_view name, std::u16string_view prefix,
                       std::u16string& column);
// The FieldSize of `column` among the connection's Fields(table); -100 when the table has no such
// column. Failures reach the caller.
int32_t GetFieldSize(std::u16string_view table, std::u16string_view column);
