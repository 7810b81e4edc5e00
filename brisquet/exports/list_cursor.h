// ListCursor (module state): the record set of the last list-creating export, which the list-move
// exports move and read. One cursor per process: a new list loses the place in the old one.
#pragma once

#include <cstdint>
#include <string_view>

#include "kx/comutil.h"
#include "kx/oaidl.h"

// Runs `sql` through the connection's Command into ListCursor, sets *count (when given) to its
// RecordCount and moves it to First.
void OpenCursorList(IDispatch* connection, std::u16string_view sql, int32_t* count);
// Moves ListCursor: 1 Next, 2 Prev, 3 First, 4 Last, any other value no move; answers the record set
// to read the row from. A cursor without an object raises; so does a move past the end (the record
// set's own failure).
IDispatch* MoveListCursor(int32_t direction);
// FieldValue(column) of the record set's current row as a 32-bit integer.
int32_t CursorFieldInt(IDispatch* records, const char16_t* column);
