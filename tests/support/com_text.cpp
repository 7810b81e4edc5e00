/*
 * Turns automation values into short texts for checks and messages. VariantText picks the format
 * by the type tag; a by-reference value is first turned by Dereference into a plain variant and
 * then goes through VariantText again. Numbers of every width end in Decimal.
 */
#include "support/com_text.h"

#include <charconv>
#include <string>

namespace kxtest {

namespace {

template <class Number>
std::u16string Decimal(Number number) {
  char digits[40];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return std::u16string(digits, end);
}

// The value a VT_BYREF variant refers to, as a plain variant of the same type. The result only
// lends what it holds: nothing is copied or freed.
bool Dereference(const VARIANT& value, VARIANT& plain) {
  plain = VARIANT{};
  plain.vt = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
  // A null reference cannot be read. The caller then falls through to its default case, so a null
  // VT_BYREF|VT_I4 prints as "<vt 16387>" (16384 + 3).
  if (!value.byref) return false;
  switch (plain.vt) {
    case VT_I1: plain.cVal = *value.pcVal; return true;
    case VT_UI1: plain.bVal = *value.pbVal; return true;
    case VT_I2: plain.iVal = *value.piVal; return true;
    case VT_UI2: plain.uiVal = *value.puiVal; return true;
    case VT_I4: plain.lVal = *value.plVal; return true;
    case VT_UI4: plain.ulVal = *value.pulVal; return true;
    case VT_INT: plain.intVal = *value.pintVal; return true;
    case VT_UINT: plain.uintVal = *value.puintVal; return true;
    case VT_I8: plain.llVal = *value.pllVal; return true;
    case VT_UI8: plain.ullVal = *value.pullVal; return true;
    case VT_ERROR: plain.scode = *value.pscode; return true;
    case VT_BOOL: plain.boolVal = *value.pboolVal; return true;
    case VT_R4: plain.fltVal = *value.pfltVal; return true;
    case VT_R8: plain.dblVal = *value.pdblVal; return true;
    case VT_DATE: plain.date = *value.pdate; return true;
    // The string stays owned by the variable referred to, which is why the result is a raw VARIANT
    // and not a _variant_t that would free it.
    case VT_BSTR: plain.bstrVal = *value.pbstrVal; return true;
    case VT_DISPATCH: plain.pdispVal = *value.ppdispVal; return true;
    case VT_UNKNOWN: plain.punkVal = *value.ppunkVal; return true;
    // Replaces the type tag too. The inner variant may itself be by reference, which the next
    // round of VariantText resolves.
    case VT_VARIANT: plain = *value.pvarVal; return true;
    default: return false;
  }
}

}  // namespace

std::u16string VariantText(const VARIANT& value) {
  if (value.vt & VT_BYREF) {
    VARIANT plain;
    if (Dereference(value, plain)) return VariantText(plain);
  }
  switch (value.vt) {
    case VT_EMPTY: return u"<empty>";
    case VT_NULL: return u"<null>";
    case VT_BSTR: return Text(value.bstrVal);
    case VT_BOOL: return value.boolVal ? u"true" : u"false";
    case VT_I1: return Decimal(static_cast<int>(value.cVal));
    case VT_UI1: return Decimal(static_cast<unsigned>(value.bVal));
    case VT_I2: return Decimal(value.iVal);
    case VT_UI2: return Decimal(value.uiVal);
    case VT_I4: return Decimal(value.lVal);
    case VT_UI4: return Decimal(value.ulVal);
    case VT_INT: return Decimal(value.intVal);
    case VT_UINT: return Decimal(value.uintVal);
    case VT_I8: return Decimal(value.llVal);
    case VT_UI8: return Decimal(value.ullVal);
    // Printed as a signed number, so 0x80020004 reads "-2147352572".
    case VT_ERROR: return Decimal(value.scode);
    case VT_R4: return Decimal(value.fltVal);
    case VT_R8: return Decimal(value.dblVal);
    case VT_DATE: return Decimal(value.date);
    case VT_DISPATCH: return value.pdispVal ? u"<object>" : u"<nothing>";
    case VT_UNKNOWN: return value.punkVal ? u"<object>" : u"<nothing>";
    default: return u"<vt " + Decimal(static_cast<unsigned>(value.vt)) + u">";
  }
}

}  // namespace kxtest
