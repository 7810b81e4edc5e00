/*
 * Runs SQL text through a late-bound command object and reads the resulting record set one value
 * at a time.
 */
#include "lookups/query.h"

#include "frame/late_bound.h"

CComPtr<IDispatch> ExecuteQuery(IDispatch* connection, std::u16string_view sql) {
  CComPtr<IDispatch> command = LateObjectOf(LateGet(connection, u"Command"));
  LatePut(command, u"CommandText", LateArg(sql));
  return LateObjectOf(LateMethod(command, u"Execute"));
}

int32_t RecordCount(IDispatch* records) { return LateInt(LateGet(records, u"RecordCount")); }

_variant_t RecordValue(IDispatch* records, int32_t position, const char16_t* column) {
  // Position is state of the record set itself, so it must be put before FieldValue is read.
  LatePut(records, u"Position", LateArg(position));
  return LateGet(records, u"FieldValue", {LateArg(column)});
}
