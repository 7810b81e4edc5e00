/*
 * Searches field lists of the server one field at a time, by user label or by column name, and
 * reads what is wanted from the field's Property object. The label search falls back to the given
 * name on failure, while the size search lets failures through.
 */
#include "lookups/field_lookups.h"

#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "text/string_methods.h"

namespace {

CComPtr<IDispatch> PropertyOf(IDispatch* fields, int32_t index) {
  // Item counts from 1, so the loops run from 1 up to and including Count.
  CComPtr<IDispatch> field = LateObjectOf(LateMethod(fields, u"Item", {LateArg(index)}));
  return LateObjectOf(LateGet(field, u"Property"));
}

}  // namespace

void ResolveFieldLabel(const _variant_t& factory, std::u16string_view name, std::u16string_view prefix,
                       std::u16string& column) {
  // Set before the search, so a missing label or an exception leaves the name as the answer.
  column = std::u16string(name);
  if (name.size() >= prefix.size() && SameText(name.substr(0, prefix.size()), prefix)) return;
  try {
    CComPtr<IDispatch> fields = LateObjectOf(LateGet(LateObjectOf(factory), u"Fields"));
    const int32_t count = LateInt(LateGet(fields, u"Count"));
    for (int32_t i = 1; i <= count; ++i) {
      CComPtr<IDispatch> property = PropertyOf(fields, i);
      // An inactive field is passed over even if its label matches, and the search goes on to
      // later fields.
      if (!LateTruth(LateGet(property, u"IsActive"))) continue;
      if (SameText(LateText(LateGet(property, u"UserLabel")), name)) {
        column = LateText(LateGet(property, u"DBColumnName"));
        return;
      }
    }
  } catch (...) {
  }
}

int32_t GetFieldSize(std::u16string_view table, std::u16string_view column) {
  CComPtr<IDispatch> fields = LateObjectOf(LateGet(CurrentConnection(), u"Fields", {LateArg(table)}));
  const int32_t count = LateInt(LateGet(fields, u"Count"));
  for (int32_t i = 1; i <= count; ++i) {
    CComPtr<IDispatch> property = PropertyOf(fields, i);
    // Unlike the label search, this one does not look at IsActive.
    if (SameText(LateText(LateGet(property, u"DBColumnName")), column)) {
      return LateInt(LateGet(property, u"FieldSize"));
    }
  }
  return -100;
}
