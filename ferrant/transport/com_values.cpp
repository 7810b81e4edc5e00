#include "transport/com_values.h"

#include <new>

#include "kx/bstr.h"
#include "kx/hresult.h"
#include "kx/variant.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"

std::u16string BstrText(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

BSTR NewBstr(std::u16string_view text) {
  BSTR result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!result) throw std::bad_alloc();
  return result;
}

std::u16string OutText(const CComVariant& value) {
  if (value.vt == VT_EMPTY) return {};
  CComVariant text;
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) throw EOleSysError(kInvalidDataMessage, E_UNEXPECTED);
  return BstrText(text.bstrVal);
}

int64_t OutNumber(const CComVariant& value) {
  if (value.vt == VT_EMPTY) return 0;
  CComVariant number;
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I8))) throw EOleSysError(kInvalidDataMessage, E_UNEXPECTED);
  return number.llVal;
}
