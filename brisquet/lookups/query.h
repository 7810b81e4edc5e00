// SQL through the connection's command object, for the look-ups of servers up to version 920.
#pragma once

#include <cstdint>
#include <string_view>

#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/oaidl.h"

// The record set of `sql` (Command, CommandText, Execute).
CComPtr<IDispatch> ExecuteQuery(IDispatch* connection, std::u16string_view sql);
int32_t RecordCount(IDispatch* records);
// The value of `column` in the row at the 0-based `position`.
_variant_t RecordValue(IDispatch* records, int32_t position, const char16_t* column);
