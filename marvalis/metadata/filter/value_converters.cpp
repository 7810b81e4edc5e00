/*
 * Implements the converters of condition values, each a stateless class reached through a function
 * that hands out one shared instance. Three of the date converters turn the text into a VT_DATE
 * with ReadDate and then write it out; LogicalToVisualDateTime gives the text straight to the
 * server-date conversion. Standard leaves the work to the IFilterColumns it is given. The date
 * converters replace value only on success, so NotADate still gets the text that was given.
 */
#include "metadata/filter/value_converters.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/variant.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/filter/filter_messages.h"
#include "metadata/system_fields.h"
#include "runtime/dates/date_text.h"
#include "runtime/dates/server_date.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT NotADate(const CBstr& value) {
  return Global::MakeKxError(FILTER_E_INVALIDVALUE, FilterMessageText(FilterMessage::kInvalidValue, value),
                             GUID_NULL, GUID_NULL);
}

// Without a column the property is not asked for. A property text other than "Y", an empty one
// included, also gives padded; "y" counts as "Y".
bool Padded(const CBstr& column, IFilterColumns& columns) {
  return column.IsEmpty() || columns.Property(column, u"SF_IS_SYSTEM").CompareNoCase(u"Y") != 0;
}

// The text read as a date: S_OK and a VT_DATE, or 1341.
HRESULT ReadDate(const CBstr& value, _variant_t& date) {
  VARIANT read;
  VariantInit(&read);
  const HRESULT hr = Global::TextToVariantDate(value.GetString(), read, S_OK);
  // A success code other than S_OK, or a result of another type, is refused as no date; a real
  // failure keeps its own code.
  if (hr != S_OK || read.vt != VT_DATE) {
    VariantClear(&read);
    return FAILED(hr) ? hr : NotADate(value);
  }
  // Attach takes the VARIANT over without a copy, so read must not be cleared after this.
  date.Attach(read);
  return S_OK;
}

class Standard final : public IFilterValueConverter {
 public:
  HRESULT Convert(const CBstr& column, CBstr& value, IFilterColumns& columns) const override {
    return columns.ConvertValue(column, value);
  }
};

class VisualToLogicalDate final : public IFilterValueConverter {
 public:
  HRESULT Convert(const CBstr& column, CBstr& value, IFilterColumns& columns) const override {
    _variant_t date;
    HRESULT hr = ReadDate(value, date);
    if (FAILED(hr)) return hr;
    CBstr text;
    hr = FormatFieldDate(date, Padded(column, columns), text);
    // The formatter's own code is dropped, so the caller sees the same error as for a text that is
    // no date.
    if (FAILED(hr)) return NotADate(value);
    value = text;
    return S_OK;
  }
};

class VisualToLogicalDateTime final : public IFilterValueConverter {
 public:
  HRESULT Convert(const CBstr& column, CBstr& value, IFilterColumns& columns) const override {
    _variant_t date;
    HRESULT hr = ReadDate(value, date);
    if (FAILED(hr)) return hr;
    const bool padded = Padded(column, columns);
    CBstr text;
    // A midnight written as "00:00" keeps its time; FormatFieldDateTime sees that only in a text.
    if (value.Find(u"00:00") >= 0 && SUCCEEDED(FormatFieldDateTime(_variant_t(value.GetString()), padded, text))) {
      // The search is by substring, so "10:00:00" takes this path too, not only a midnight.
      value = text;
      return S_OK;
    }
    // Reached when the text holds no "00:00" or could not be formatted as it stands.
    hr = FormatFieldDateTime(date, padded, text);
    if (FAILED(hr)) return NotADate(value);
    value = text;
    return S_OK;
  }
};

class LogicalToVisualDate final : public IFilterValueConverter {
 public:
  HRESULT Convert(const CBstr&, CBstr& value, IFilterColumns&) const override {
    _variant_t date;
    HRESULT hr = ReadDate(value, date);
    if (FAILED(hr)) return hr;
    _variant_t text;
    // With flags 0 the text comes out in the user's default locale.
    hr = VariantChangeType(&text, &date, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    value = CBstr(text.bstrVal);
    return S_OK;
  }
};

class LogicalToVisualDateTime final : public IFilterValueConverter {
 public:
  HRESULT Convert(const CBstr&, CBstr& value, IFilterColumns&) const override {
    CBstr text;
    // Success with an empty text is refused as well, so that value is not blanked.
    if (Global::ServerDateTimeToLocalText(value.GetString(), text, S_OK) != S_OK || text.IsEmpty())
      return NotADate(value);
    value = text;
    return S_OK;
  }
};

}  // namespace

// The function-local static is built on the first call, once even if several threads arrive
// together.
const IFilterValueConverter& StandardConverter() {
  static const Standard converter;
  return converter;
}
const IFilterValueConverter& VisualToLogicalDateConverter() {
  static const VisualToLogicalDate converter;
  return converter;
}
const IFilterValueConverter& VisualToLogicalDateTimeConverter() {
  static const VisualToLogicalDateTime converter;
  return converter;
}
const IFilterValueConverter& LogicalToVisualDateConverter() {
  static const LogicalToVisualDate converter;
  return converter;
}
const IFilterValueConverter& LogicalToVisualDateTimeConverter() {
  static const LogicalToVisualDateTime converter;
  return converter;
}
