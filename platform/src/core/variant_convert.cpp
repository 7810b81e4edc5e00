// VariantChangeType: a matrix of converters between classes of types. Every cell that is not
// filled is a DISP_E_TYPEMISMATCH. Texts use the locale of the call (the emulated user locale for
// VariantChangeType): its decimal point and group separator for numbers, its date and time
// texts for dates; booleans read and write "True"/"False".
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "kx/bstr.h"
#include "kx/oledate.h"
#include "kx/oaidl.h"
#include "kx/safearray.h"
#include "kx/text.h"
#include "variant_number_text.h"
#include "variant_types.h"
#include "../locale/locale_data.h"
#include "../locale/ole_date_range.h"

namespace {

// The classes before kClassCount index the rows and columns of kMatrix, so their order must match
// its layout. kNoClass lies outside the matrix, which is why Convert tests for it before indexing.
enum Class { kEmpty, kNull, kNumber, kBool, kText, kDate, kObject, kError, kClassCount, kNoClass };

Class ClassOf(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return kEmpty;
    case VT_NULL: return kNull;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY:
      return kNumber;
    case VT_BOOL: return kBool;
    case VT_BSTR: return kText;
    case VT_DATE: return kDate;
    case VT_DISPATCH: case VT_UNKNOWN: return kObject;
    case VT_ERROR: return kError;
    // Array and by-reference types end here too, because the switch compares the whole vt with its
    // modifier bits.
    default: return kNoClass;
  }
}

// A numeric value on its way between types. Integers are exact; currency is scaled by 10000.
struct Number {
  // Tells which of integer, real and currency holds the value. A default Number is the integer 0,
  // which EmptyToNumber relies on.
  enum Kind { kInteger, kReal, kCurrency } kind = kInteger;
  __int128 integer = 0;
  double real = 0;
  int64_t currency = 0;
  bool from_r4 = false;  // R4 values print with 7 significant digits
};

__int128 RoundHalfEven(__int128 quotient, __int128 remainder, __int128 divisor) {
  // remainder has the sign of the value; rounds quotient + remainder/divisor to the nearest even.
  __int128 twice = remainder * 2;
  if (twice < 0) twice = -twice;
  int direction = remainder < 0 ? -1 : 1;
  if (twice > divisor || (twice == divisor && (quotient % 2 != 0))) return quotient + direction;
  return quotient;
}

// The value as an integer, rounded half to even; false when it cannot be one (NaN, huge).
bool ToInteger(const Number& n, __int128& out) {
  switch (n.kind) {
    case Number::kInteger:
      out = n.integer;
      return true;
    case Number::kCurrency:
      out = RoundHalfEven(n.currency / 10000, n.currency % 10000, 10000);
      return true;
    case Number::kReal: {
      // The bound keeps the cast to __int128 defined, since that type ends near 1.7e38, and still
      // lies far beyond the 64-bit targets.
      if (!std::isfinite(n.real) || std::fabs(n.real) > 1e30) return false;
      double floor_value = std::floor(n.real);
      double fraction = n.real - floor_value;
      __int128 whole = static_cast<__int128>(floor_value);
      // Because floor goes down for negative values as well, the only correction is upward: -2.5
      // gives whole -3 and fraction 0.5, and as -3 is odd the result is -2.
      if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
      out = whole;
      return true;
    }
  }
  return false;
}

double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::kInteger: return static_cast<double>(n.integer);
    case Number::kCurrency: return static_cast<double>(n.currency) / 10000.0;
    case Number::kReal: return n.real;
  }
  return 0;
}

Number ReadNumber(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    // Plain char is unsigned on some platforms; the cast makes the byte 0xFF read as -1 on those
    // too.
    case VT_I1: n.integer = static_cast<signed char>(v.cVal); break;
    case VT_UI1: n.integer = v.bVal; break;
    case VT_I2: n.integer = v.iVal; break;
    case VT_UI2: n.integer = v.uiVal; break;
    case VT_I4: n.integer = v.lVal; break;
    case VT_UI4: n.integer = v.ulVal; break;
    case VT_INT: n.integer = v.intVal; break;
    case VT_UINT: n.integer = v.uintVal; break;
    case VT_I8: n.integer = v.llVal; break;
    case VT_UI8: n.integer = v.ullVal; break;
    // Widening to double exposes digits beyond float precision (0.1f becomes about 0.100000001),
    // so from_r4 goes along for NumberToText to pass to RealText.
    case VT_R4: n.kind = Number::kReal; n.real = v.fltVal; n.from_r4 = true; break;
    case VT_R8: n.kind = Number::kReal; n.real = v.dblVal; break;
    case VT_CY: n.kind = Number::kCurrency; n.currency = v.cyVal.int64; break;
    default: break;
  }
  return n;
}

// Both limits are widened to __int128, so the full ranges of int64_t and uint64_t are compared
// without a sign conversion.
template <class T>
bool InRange(__int128 v) {
  return v >= static_cast<__int128>(std::numeric_limits<T>::min()) && v <= static_cast<__int128>(std::numeric_limits<T>::max());
}

// The type is set before the range checks, so a failure can leave out with a type but no value;
// Convert resets it afterwards.
HRESULT WriteNumber(const Number& n, VARTYPE to, VARIANT& out) {
  out.vt = to;
  if (to == VT_R8) {
    out.dblVal = ToReal(n);
    return S_OK;
  }
  if (to == VT_R4) {
    double d = ToReal(n);
    // Infinities and NaN skip the overflow test and are stored as they are.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out.fltVal = static_cast<float>(d);
    return S_OK;
  }
  if (to == VT_CY) {
    if (n.kind == Number::kCurrency) {
      out.cyVal.int64 = n.currency;
      return S_OK;
    }
    if (n.kind == Number::kReal) {
      Number scaled;
      scaled.kind = Number::kReal;
      // Scaling before rounding keeps four decimals: 0.03125 becomes 312.5, which rounds half to
      // even to 312 and so stands for 0.0312.
      scaled.real = n.real * 10000.0;
      __int128 v;
      if (!ToInteger(scaled, v) || !InRange<int64_t>(v)) return DISP_E_OVERFLOW;
      out.cyVal.int64 = static_cast<int64_t>(v);
      return S_OK;
    }
    // The product has room in __int128: the largest integers come from ParseNumber and stay near
    // 1.3e31.
    __int128 v = n.integer * 10000;
    if (!InRange<int64_t>(n.integer) || !InRange<int64_t>(v)) return DISP_E_OVERFLOW;
    out.cyVal.int64 = static_cast<int64_t>(v);
    return S_OK;
  }
  __int128 v;
  // Rounding comes before the range checks, so for VT_UI1 255.4 fits as 255, while 255.5 becomes
  // 256 and overflows.
  if (!ToInteger(n, v)) return DISP_E_OVERFLOW;
  switch (to) {
    case VT_I1: if (!InRange<int8_t>(v)) return DISP_E_OVERFLOW; out.cVal = static_cast<CHAR>(v); break;
    case VT_UI1: if (!InRange<uint8_t>(v)) return DISP_E_OVERFLOW; out.bVal = static_cast<BYTE>(v); break;
    case VT_I2: if (!InRange<int16_t>(v)) return DISP_E_OVERFLOW; out.iVal = static_cast<SHORT>(v); break;
    case VT_UI2: if (!InRange<uint16_t>(v)) return DISP_E_OVERFLOW; out.uiVal = static_cast<USHORT>(v); break;
    case VT_I4: if (!InRange<int32_t>(v)) return DISP_E_OVERFLOW; out.lVal = static_cast<LONG>(v); break;
    case VT_INT: if (!InRange<int32_t>(v)) return DISP_E_OVERFLOW; out.intVal = static_cast<INT>(v); break;
    case VT_UI4: if (!InRange<uint32_t>(v)) return DISP_E_OVERFLOW; out.ulVal = static_cast<ULONG>(v); break;
    case VT_UINT: if (!InRange<uint32_t>(v)) return DISP_E_OVERFLOW; out.uintVal = static_cast<UINT>(v); break;
    case VT_I8: if (!InRange<int64_t>(v)) return DISP_E_OVERFLOW; out.llVal = static_cast<LONGLONG>(v); break;
    case VT_UI8: if (!InRange<uint64_t>(v)) return DISP_E_OVERFLOW; out.ullVal = static_cast<ULONGLONG>(v); break;
    default: out.vt = VT_EMPTY; return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// The string is allocated first, so out is not touched when memory runs out; on success out owns
// it.
HRESULT WriteText(const std::u16string& text, VARIANT& out) {
  BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!s) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = s;
  return S_OK;
}

// Parses a number text: spaces around, a sign, digits with the locale's group separators, a
// fraction after its decimal point and an exponent. DISP_E_TYPEMISMATCH when it is not a number,
// DISP_E_OVERFLOW when no double holds it.
HRESULT ParseNumber(BSTR text, const kx::locale::LocaleData& locale, Number& n) {
  // A null BSTR is read as an empty text and fails below for want of digits. The end comes from
  // the stored length, so an embedded zero is an ordinary character that makes the text no number.
  const OLECHAR* p = text ? text : u"";
  const OLECHAR* end = p + SysStringLen(text);
  while (p < end && iswspace(*p)) ++p;
  while (end > p && iswspace(end[-1])) --end;
  // Collects the same number in the form strtod reads: without group separators and with '.' in
  // place of the locale's decimal point.
  std::string ascii;
  bool negative = false;
  if (p < end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
  if (negative) ascii += '-';
  unsigned __int128 magnitude = 0;
  bool huge = false, digits = false, real = false;
  for (; p < end; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      digits = true;
      ascii += static_cast<char>(*p);
      // Once the value has passed 2^100, a further digit sets huge and the text goes through
      // strtod as an approximate double instead of wrapping. Shorter integers stay exact, which a
      // double cannot promise above 2^53.
      if (magnitude > (static_cast<unsigned __int128>(1) << 100)) huge = true;
      else magnitude = magnitude * 10 + (*p - u'0');
    } else if (*p == locale.group_separator && digits && p + 1 < end && p[1] >= u'0' && p[1] <= u'9') {
      // A separator must stand between two digits, but group sizes are not checked: with a comma
      // as separator, "1,2,3" reads as 123, while "1,,2" is refused.
      continue;
    } else {
      break;
    }
  }
  if (p < end && *p == locale.decimal_point) {
    real = true;
    ascii += '.';
    for (++p; p < end && *p >= u'0' && *p <= u'9'; ++p) {
      digits = true;
      ascii += static_cast<char>(*p);
    }
  }
  // One digit on either side of the point is enough: with '.' as the decimal point, "5." and ".5"
  // pass and "." alone does not.
  if (!digits) return DISP_E_TYPEMISMATCH;
  if (p < end && (*p == u'e' || *p == u'E')) {
    real = true;
    ascii += 'e';
    ++p;
    if (p < end && (*p == u'+' || *p == u'-')) ascii += static_cast<char>(*p++);
    bool exponent_digits = false;
    for (; p < end && *p >= u'0' && *p <= u'9'; ++p) {
      exponent_digits = true;
      ascii += static_cast<char>(*p);
    }
    // strtod would read "1e" as 1, so an exponent without digits has to be refused here.
    if (!exponent_digits) return DISP_E_TYPEMISMATCH;
  }
  if (p != end) return DISP_E_TYPEMISMATCH;
  if (!real && !huge) {
    n.kind = Number::kInteger;
    n.integer = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    return S_OK;
  }
  n.kind = Number::kReal;
  n.real = std::strtod(ascii.c_str(), nullptr);  // validated text; the libraries keep the "C" locale
  // A text such as "1e999" becomes infinity in strtod and is reported as overflow; one too small
  // for a double is accepted as zero or a value close to it.
  if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
  return S_OK;
}

bool IsUnsignedTarget(VARTYPE vt) { return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8; }

// --- the cells ---------------------------------------------------------------------------

// What a cell needs besides the value: the caller's flags and locale (null for an unknown locale
// id: the cells that need a locale then fail with DISP_E_UNKNOWNLCID).
struct Context {
  USHORT flags;
  LCID lcid;
  const kx::locale::LocaleData* locale;
};

using Converter = HRESULT (*)(const VARIANT& from, VARTYPE to, const Context& context, VARIANT& out);

HRESULT ToEmpty(const VARIANT&, VARTYPE, const Context&, VARIANT& out) {
  out.vt = VT_EMPTY;
  return S_OK;
}

HRESULT ToNull(const VARIANT&, VARTYPE, const Context&, VARIANT& out) {
  out.vt = VT_NULL;
  return S_OK;
}

HRESULT EmptyToNumber(const VARIANT&, VARTYPE to, const Context&, VARIANT& out) { return WriteNumber(Number{}, to, out); }

HRESULT EmptyToBool(const VARIANT&, VARTYPE, const Context&, VARIANT& out) {
  out.vt = VT_BOOL;
  out.boolVal = VARIANT_FALSE;
  return S_OK;
}

HRESULT EmptyToText(const VARIANT&, VARTYPE, const Context&, VARIANT& out) { return WriteText(u"", out); }

HRESULT NumberToNumber(const VARIANT& from, VARTYPE to, const Context&, VARIANT& out) {
  return WriteNumber(ReadNumber(from), to, out);
}

HRESULT NumberToBool(const VARIANT& from, VARTYPE, const Context&, VARIANT& out) {
  Number n = ReadNumber(from);
  // The value is tested unrounded, so 0.4 is True although it converts to the integer 0.
  bool value = n.kind == Number::kInteger ? n.integer != 0 : n.kind == Number::kCurrency ? n.currency != 0 : n.real != 0;
  out.vt = VT_BOOL;
  out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT NumberToText(const VARIANT& from, VARTYPE, const Context& context, VARIANT& out) {
  Number n = ReadNumber(from);
  // Integer texts contain no decimal point, so they work even with an unknown locale id.
  if (n.kind != Number::kInteger && !context.locale) return DISP_E_UNKNOWNLCID;
  switch (n.kind) {
    case Number::kInteger: return WriteText(kx_variant::IntegerText(n.integer), out);
    case Number::kCurrency: return WriteText(kx_variant::CurrencyText(n.currency, context.locale->decimal_point), out);
    case Number::kReal: return WriteText(kx_variant::RealText(n.real, n.from_r4, context.locale->decimal_point), out);
  }
  return DISP_E_TYPEMISMATCH;
}

// True is -1; an unsigned target takes all of its bits set.
HRESULT BoolToNumber(const VARIANT& from, VARTYPE to, const Context&, VARIANT& out) {
  Number n;
  n.integer = from.boolVal ? -1 : 0;
  if (from.boolVal && IsUnsignedTarget(to)) {
    // For VT_UI1 this gives 2^8 - 1 = 255, where a plain -1 would fail the range check in
    // WriteNumber. The shift by 64 for VT_UI8 needs the __int128 operand.
    size_t bits = kx_variant::ValueSize(to) * 8;
    n.integer = (static_cast<__int128>(1) << bits) - 1;
  }
  return WriteNumber(n, to, out);
}

HRESULT BoolToText(const VARIANT& from, VARTYPE, const Context& context, VARIANT& out) {
  // The words need one of these flags, and both flags give the same English words; without them
  // the text is "-1" or "0".
  if (context.flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) return WriteText(from.boolVal ? u"True" : u"False", out);
  return WriteText(from.boolVal ? u"-1" : u"0", out);
}

HRESULT TextToNumber(const VARIANT& from, VARTYPE to, const Context& context, VARIANT& out) {
  if (!context.locale) return DISP_E_UNKNOWNLCID;
  Number n;
  if (HRESULT hr = ParseNumber(from.bstrVal, *context.locale, n); FAILED(hr)) return hr;
  return WriteNumber(n, to, out);
}

HRESULT TextToBool(const VARIANT& from, VARTYPE, const Context& context, VARIANT& out) {
  if (!context.locale) return DISP_E_UNKNOWNLCID;
  std::u16string text(from.bstrVal ? from.bstrVal : u"", SysStringLen(from.bstrVal));
  size_t first = 0, last = text.size();
  while (first < last && iswspace(text[first])) ++first;
  while (last > first && iswspace(text[last - 1])) --last;
  std::u16string word = text.substr(first, last - first);
  out.vt = VT_BOOL;
  // lstrcmpiW stops at the first zero, so the size test is what refuses a text with an embedded
  // zero after the word.
  if (lstrcmpiW(word.c_str(), u"True") == 0 && word.size() == 4) {
    out.boolVal = VARIANT_TRUE;
    return S_OK;
  }
  if (lstrcmpiW(word.c_str(), u"False") == 0 && word.size() == 5) {
    out.boolVal = VARIANT_FALSE;
    return S_OK;
  }
  // The literal forms of the two values, in capitals only ("#False#" is no boolean).
  if (word == u"#TRUE#" || word == u"#FALSE#") {
    out.boolVal = word == u"#TRUE#" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // What is not one of the words may still be a number: "0" and "0.0" are False, "2" is True.
  // ParseNumber yields only integers and reals, so currency needs no case below.
  Number n;
  if (HRESULT hr = ParseNumber(from.bstrVal, *context.locale, n); FAILED(hr)) {
    out.vt = VT_EMPTY;
    return hr;
  }
  bool value = n.kind == Number::kInteger ? n.integer != 0 : n.real != 0;
  out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ObjectToObject(const VARIANT& from, VARTYPE to, const Context&, VARIANT& out) {
  // A null pointer has no object to query, so only the type changes.
  if (!from.punkVal) {
    out.vt = to;
    out.punkVal = nullptr;
    return S_OK;
  }
  void* p = nullptr;
  // QueryInterface hands back a reference of its own, which out takes over; the one held by from
  // is left alone.
  HRESULT hr = from.punkVal->QueryInterface(to == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  if (FAILED(hr)) return to == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
  out.vt = to;
  out.punkVal = static_cast<IUnknown*>(p);
  return S_OK;
}

// Declared ahead because the two functions call each other: ObjectByValue converts the property
// value through Convert, which reaches ObjectByValue through kMatrix. The depth of 1 passed there
// limits this to one level.
HRESULT Convert(const VARIANT& value, VARTYPE to, const Context& context, VARIANT& out, int depth);

// An object converts through its value property (DISPID_VALUE), unless VARIANT_NOVALUEPROP.
HRESULT ObjectByValue(const VARIANT& from, VARTYPE to, const Context& context, VARIANT& out) {
  if ((context.flags & VARIANT_NOVALUEPROP) || !from.punkVal) return DISP_E_TYPEMISMATCH;
  IDispatch* dispatch = nullptr;
  if (FAILED(from.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return DISP_E_TYPEMISMATCH;
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS no_arguments{nullptr, nullptr, 0, 0};
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &no_arguments, &value,
                                nullptr, nullptr);
  dispatch->Release();
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  VARIANT plain;
  VariantInit(&plain);
  // The property may arrive by reference; this makes an owned plain value, so the returned one can
  // be cleared before the conversion.
  hr = VariantCopyInd(&plain, &value);
  VariantClear(&value);
  // A property that yields another object is not followed, so an object whose value is itself
  // cannot cause endless recursion.
  if (SUCCEEDED(hr)) hr = ClassOf(plain.vt) == kObject ? DISP_E_TYPEMISMATCH : Convert(plain, to, context, out, 1);
  VariantClear(&plain);
  return hr;
}

// Dates are days from 1899-12-30 as doubles; numbers outside the valid dates overflow.
HRESULT WriteDate(double value, VARIANT& out) {
  if (!kx::locale::IsValidOleDate(value)) return DISP_E_OVERFLOW;
  out.vt = VT_DATE;
  out.date = value;
  return S_OK;
}

HRESULT EmptyToDate(const VARIANT&, VARTYPE, const Context&, VARIANT& out) { return WriteDate(0, out); }

HRESULT NumberToDate(const VARIANT& from, VARTYPE, const Context&, VARIANT& out) {
  return WriteDate(ToReal(ReadNumber(from)), out);
}

HRESULT BoolToDate(const VARIANT& from, VARTYPE, const Context&, VARIANT& out) {
  // True is -1 here as it is for signed numbers, which is the day before the zero date:
  // 1899-12-29.
  return WriteDate(from.boolVal ? -1.0 : 0.0, out);
}

HRESULT TextToDate(const VARIANT& from, VARTYPE, const Context& context, VARIANT& out) {
  DATE value = 0;
  // The locale id is passed on as it is, so context.locale is not tested here. The parsed date
  // still goes through the range check in WriteDate.
  HRESULT hr = VarDateFromStr(from.bstrVal ? from.bstrVal : u"", context.lcid, 0, &value);
  if (FAILED(hr)) return hr;
  return WriteDate(value, out);
}

HRESULT DateToNumber(const VARIANT& from, VARTYPE to, const Context&, VARIANT& out) {
  Number n;
  n.kind = Number::kReal;
  // The day count converts like any real: noon on 1900-01-01 is 2.5, which gives 2 as VT_I4 and a
  // scaled 25000 as VT_CY.
  n.real = from.date;
  return WriteNumber(n, to, out);
}

HRESULT DateToBool(const VARIANT& from, VARTYPE, const Context&, VARIANT& out) {
  out.vt = VT_BOOL;
  // Only the zero date, midnight of 1899-12-30, is False.
  out.boolVal = from.date != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT DateToText(const VARIANT& from, VARTYPE, const Context& context, VARIANT& out) {
  BSTR text = nullptr;
  HRESULT hr = VarBstrFromDate(from.date, context.lcid, 0, &text);
  if (FAILED(hr)) return hr;
  out.vt = VT_BSTR;
  // The string made by VarBstrFromDate passes to out without a further copy, so it must not be
  // freed here.
  out.bstrVal = text;
  return S_OK;
}

// Rows: the source class; columns: the target class. nullptr: DISP_E_TYPEMISMATCH.
// VT_ERROR converts to itself only.
constexpr Converter kMatrix[kClassCount][kClassCount] = {
    //            Empty    Null    Number          Bool           Text           Date     Object          Error
    /* Empty  */ {ToEmpty, ToNull, EmptyToNumber, EmptyToBool, EmptyToText, EmptyToDate, nullptr, nullptr},
    /* Null   */ {ToEmpty, ToNull, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* Number */ {ToEmpty, nullptr, NumberToNumber, NumberToBool, NumberToText, NumberToDate, nullptr, nullptr},
    /* Bool   */ {ToEmpty, nullptr, BoolToNumber, nullptr, BoolToText, BoolToDate, nullptr, nullptr},
    /* Text   */ {ToEmpty, nullptr, TextToNumber, TextToBool, nullptr, TextToDate, nullptr, nullptr},
    /* Date   */ {ToEmpty, nullptr, DateToNumber, DateToBool, DateToText, nullptr, nullptr, nullptr},
    /* Object */ {ToEmpty, nullptr, ObjectByValue, ObjectByValue, ObjectByValue, ObjectByValue, ObjectToObject, nullptr},
    /* Error  */ {ToEmpty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool IsValidTarget(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  // An array type is accepted as a target, but Convert then succeeds only when the source has the
  // identical type.
  if (vt & VT_ARRAY) return kx_variant::IsValidType(vt);
  return vt == VT_EMPTY || vt == VT_NULL || kx_variant::IsScalarType(vt);
}

HRESULT Convert(const VARIANT& value, VARTYPE to, const Context& context, VARIANT& out, int depth) {
  // This has to precede the array test, since an array gets through only by this copy. VariantCopy
  // clears out first, so out must be initialized on entry.
  if (value.vt == to) return VariantCopy(&out, &value);
  if ((value.vt | to) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  Class from_class = ClassOf(value.vt), to_class = ClassOf(to);
  if (from_class == kNoClass || to_class == kNoClass) return DISP_E_BADVARTYPE;
  if (from_class == kObject && to_class != kObject && depth > 0) return DISP_E_TYPEMISMATCH;
  // Text, boolean, date and error have an empty diagonal cell because each of these classes has a
  // single type, already handled by the equality test above. The first column is filled
  // throughout, so an error value also converts to VT_EMPTY.
  Converter converter = kMatrix[from_class][to_class];
  if (!converter) return DISP_E_TYPEMISMATCH;
  HRESULT hr = converter(value, to, context, out);
  // A failed converter leaves at most a type without an owned value in out, so a reset is enough
  // and nothing has to be freed.
  if (FAILED(hr)) VariantInit(&out);
  return hr;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  if (!kx_variant::IsValidType(source->vt) || !IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  VariantInit(&value);
  // Resolving the source into an owned plain value keeps VT_BYREF away from kMatrix and lets dest
  // be the same VARIANT as source.
  if (HRESULT hr = VariantCopyInd(&value, source); FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  const Context context{flags, lcid, kx::locale::Find(lcid)};
  HRESULT hr = Convert(value, vt, context, result, 0);
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  // The old value of dest goes only once the conversion has succeeded, so a failed one leaves dest
  // unchanged. If the clearing fails, the finished result is freed instead.
  if (hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  // The string, array or reference in result belongs to dest from here on, so result is not
  // cleared.
  std::memcpy(dest, &result, sizeof(VARIANT));
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}
