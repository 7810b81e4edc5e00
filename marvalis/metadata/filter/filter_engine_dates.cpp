// The engine's date conversions: a condition between the form a user types and the server's, for
// a column (its data type from the system fields, the date converters) or for a data type.
#include "KxAPIOLELib_fwd.h"
#include "kx/oledate.h"
#include "kx/variant.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/filter/value_converters.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The only data types the by-type conversions accept; the others are refused with E_INVALIDARG
// before any conversion starts.
constexpr LONG kDate = 5;
constexpr LONG kDateTime = 25;

// What a conversion by data type asks about columns: it names none, so no column rule applies and
// the project's system fields are not needed.
class NoColumns final : public IFilterColumns {
 public:
  // An empty property means that nothing is known about the column. The questions below that need
  // a real column fail with E_INVALIDARG, so none of them can pass unnoticed.
  CBstr Property(const CBstr&, const WCHAR*) override { return CBstr(); }
  HRESULT DataType(const CBstr&, LONG&) override { return E_INVALIDARG; }
  HRESULT ConvertValue(const CBstr&, CBstr&) override { return E_INVALIDARG; }
  HRESULT UserGroupName(const CBstr&, CBstr&) override { return E_INVALIDARG; }
  bool IsEntityTable(const CBstr&) override { return false; }
};

}  // namespace

// The way in for the by-type members. The column source lives on the stack for this one call, so
// the conversion works without ProjectColumns and its failures.
HRESULT CBaseFilter::ConvertDate(LONG dataType, const CBstr& column, const IFilterValueConverter& converter,
                                 bool allow, const CBstr& text, BSTR* out) {
  NoColumns columns;
  return ConvertDateCondition(dataType, column, converter, allow, text, out, columns);
}

// The data type is not the caller's choice here but is looked up for the column, so an unknown
// column fails before the text is read. On such a failure out is already null.
HRESULT CBaseFilter::ConvertColumnDate(BSTR column, BSTR text, BSTR* out, const IFilterValueConverter& converter) {
  if (!column || !text || !out) return E_INVALIDARG;
  *out = nullptr;
  std::unique_ptr<IFilterColumns> columns;
  HRESULT hr = ProjectColumns(columns);
  if (FAILED(hr)) return hr;
  LONG dataType = 0;
  hr = columns->DataType(KxBstrText(column), dataType);
  if (FAILED(hr)) return hr;
  return ConvertDateCondition(dataType, KxBstrText(column), converter, false, KxBstrText(text), out, *columns);
}

HRESULT CBaseFilter::ConvertVisualToLogicalDate(BSTR column, BSTR text, BSTR* out) {
  return ConvertColumnDate(column, text, out, VisualToLogicalDateConverter());
}

HRESULT CBaseFilter::ConvertLogicalToVisualDate(BSTR column, BSTR text, BSTR* out) {
  return ConvertColumnDate(column, text, out, LogicalToVisualDateConverter());
}

HRESULT CBaseFilter::ConvertVisualToLogicalDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (dataType != kDate && dataType != kDateTime) return E_INVALIDARG;
  // Type 25 takes the date-time converter and type 5 the date converter; the test above has ruled
  // out the rest.
  const IFilterValueConverter& converter =
      dataType == kDateTime ? VisualToLogicalDateTimeConverter() : VisualToLogicalDateConverter();
  // Only VARIANT_TRUE itself, which is -1, turns allow on; a caller who passes 1 gets false.
  return ConvertDate(dataType, CBstr(), converter, allow == VARIANT_TRUE, KxBstrText(text), out);
}

HRESULT CBaseFilter::ConvertLogicalToVisualDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* out) {
  // The text is tested before out, so with a null text out is not even reset.
  if (!text) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (dataType != kDate && dataType != kDateTime) return E_INVALIDARG;
  const IFilterValueConverter& converter =
      dataType == kDateTime ? LogicalToVisualDateTimeConverter() : LogicalToVisualDateConverter();
  return ConvertDate(dataType, CBstr(), converter, allow == VARIANT_TRUE, KxBstrText(text), out);
}

// When the text does not read as a date, out keeps what it held, so the caller should give it a
// usable value first.
void CBaseFilter::DateToLocaleText(const CBstr& text, CBstr& out) {
  VARIANT given;
  VariantInit(&given);
  given.vt = VT_BSTR;
  // The variant owns this string; the VariantClear at the end frees it on success and failure
  // alike.
  given.bstrVal = text.AllocSysString();
  VARIANT date;
  VariantInit(&date);
  if (SUCCEEDED(VariantChangeType(&date, &given, 0, VT_DATE))) {
    BSTR written = nullptr;
    // VAR_DATEVALUEONLY leaves out the time of day, and the user's locale decides how the date is
    // written.
    if (SUCCEEDED(VarBstrFromDate(date.date, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &written))) {
      out = KxBstrText(written);
      SysFreeString(written);
    }
  }
  VariantClear(&date);
  VariantClear(&given);
}
