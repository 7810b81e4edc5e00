/*
 * Keeps one record set in the module state: one function fills it from SQL, the next moves it, the
 * last reads a column of the current row, so a list must be opened before it is walked.
 */
#include "exports/list_cursor.h"

#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "lookups/query.h"
#include "text/exceptions.h"

void OpenCursorList(IDispatch* connection, std::u16string_view sql, int32_t* count) {
  CComPtr<IDispatch> records = ExecuteQuery(connection, sql);
  FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(records));
  const int32_t size = LateInt(LateGet(records, u"RecordCount"));
  if (count) *count = size;
  LateMethod(records, u"First");
}

IDispatch* MoveListCursor(int32_t direction) {
  const _variant_t& cursor = FlatApi().listCursor;
  if (cursor.vt != VT_DISPATCH || !cursor.pdispVal) throw Exception(u"There is no list to move in.");
  // Borrowed from ListCursor without a reference of its own, so it must not be kept once a new
  // list replaces the cursor.
  IDispatch* records = cursor.pdispVal;
  static const char16_t* const kMoves[] = {u"Next", u"Prev", u"First", u"Last"};
  if (direction >= 1 && direction <= 4) LateMethod(records, kMoves[direction - 1]);
  return records;
}

int32_t CursorFieldInt(IDispatch* records, const char16_t* column) {
  return LateInt(LateGet(records, u"FieldValue", {LateArg(column)}));
}
