/*
 * Helpers for ";" lists, signed 32-bit decimals and text VARIANTs; they are free functions that
 * share no state.
 */
#include "metadata/system_fields_text.h"

CBstrList SplitFieldNames(const CBstr& text) {
  CBstrList names;
  const int length = text.GetLength();
  int start = 0;
  while (start < length) {
    int end = text.Find(u';', start);
    if (end < 0) end = length;
    names.push_back(text.Mid(start, end - start));
    // Stepping past the ";" takes "A;;B;" through starts 0, 2, 3 and 5; 5 is the length, so
    // nothing follows the last ";".
    start = end + 1;
  }
  return names;
}

CBstr JoinFieldNames(const CBstrList& names) {
  CBstr text;
  bool first = true;
  for (const CBstr& name : names) {
    if (!first) text += u';';
    text += name;
    first = false;
  }
  return text;
}

bool ReadWholeNumber(const CBstr& text, LONG& value) {
  const int length = text.GetLength();
  int i = 0;
  bool negative = false;
  if (i < length && (text.GetAt(i) == u'-' || text.GetAt(i) == u'+')) negative = text.GetAt(i++) == u'-';
  if (i == length) return false;
  int64_t number = 0;
  for (; i < length; ++i) {
    const WCHAR ch = text.GetAt(i);
    if (ch < u'0' || ch > u'9') return false;
    number = number * 10 + (ch - u'0');
    // The bound is one above INT32_MAX so that the digits of -2147483648 pass before the sign is
    // applied. Stopping here also keeps a long digit text from overflowing the sum.
    if (number > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return false;
  value = static_cast<LONG>(number);
  return true;
}

void SetVariantText(VARIANT& value, const CBstr& text) {
  VariantClear(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.AllocSysString();
}
