/*
 * Converts single parameters between a generated member's COM types and the values of a server
 * call. TServerIn turns a borrowed in parameter into an argument that can be sent. TServerOut
 * works in two steps on the caller's memory: Clear makes the target valid without freeing
 * anything, and Assign, which does free the old text or variant, may run only after that.
 */
#include "api/server_function_row.h"

#include "kx/bstr.h"
#include "kx/variant.h"
#include "support/transport_error.h"

std::u16string_view TServerIn::Text() const {
  if (text_ == nullptr) return {};
  // The length comes from the BSTR's own prefix, so embedded null characters are kept. The view
  // borrows the caller's characters.
  return std::u16string_view(text_, SysStringLen(text_));
}

TKxArg TServerIn::ToArg() const {
  switch (kind_) {
    case TKxValueKind::WideString:
      return TKxArg::Wide(Text());
    case TKxValueKind::Integer:
      // The number came from a LONG, so narrowing it back loses nothing.
      return TKxArg::Integer(static_cast<int32_t>(number_));
    case TKxValueKind::Boolean:
      return TKxArg::Boolean(number_ != 0);
    case TKxValueKind::Int64:
      return TKxArg::Int64(number_);
    case TKxValueKind::Variant:
      return TKxArg::Variant(*variant_);
    case TKxValueKind::AnsiString:
      break;
  }
  // No factory makes another kind; a corrupted view is refused rather than sent as something else.
  throw ETransportError(u"A server-function argument has an unknown kind.");
}

void TServerOut::Clear() const {
  if (target_ == nullptr) return;
  switch (kind_) {
    case TKxValueKind::WideString:
      *static_cast<BSTR*>(target_) = nullptr;
      break;
    case TKxValueKind::Variant:
      VariantInit(static_cast<VARIANT*>(target_));
      break;
    // Numbers and booleans own no memory, so whatever the caller passed can stay.
    default:
      break;
  }
}

namespace {

// The value converted to one automation type, or the conversion's failure.
HRESULT Converted(const VARIANT& value, VARTYPE vt, VARIANT* result) {
  // VariantChangeType clears its destination before writing, so the destination must be a valid
  // VARIANT first.
  VariantInit(result);
  return VariantChangeType(result, &value, 0, vt);
}

}  // namespace

HRESULT TServerOut::Assign(const VARIANT& value) const {
  if (target_ == nullptr) return E_POINTER;
  // Without this return, converting VT_EMPTY to VT_I4 would succeed with 0 and overwrite the
  // number the caller passed.
  if (value.vt == VT_EMPTY) return S_OK;
  VARIANT converted;
  HRESULT hr = S_OK;
  // Each case converts into a local and touches the target only on success. The text "12" reaches
  // an integer target as 12, and the number 7 reaches a text target as "7".
  switch (kind_) {
    case TKxValueKind::WideString:
    case TKxValueKind::AnsiString: {
      hr = Converted(value, VT_BSTR, &converted);
      if (FAILED(hr)) return hr;
      // The converted BSTR changes owner here, so the local VARIANT must not be cleared
      // afterwards.
      BSTR* target = static_cast<BSTR*>(target_);
      SysFreeString(*target);  // what Clear or an earlier Assign left
      *target = converted.bstrVal;
      return S_OK;
    }
    case TKxValueKind::Integer:
      hr = Converted(value, VT_I4, &converted);
      if (FAILED(hr)) return hr;
      *static_cast<LONG*>(target_) = converted.lVal;
      return S_OK;
    case TKxValueKind::Boolean:
      hr = Converted(value, VT_BOOL, &converted);
      if (FAILED(hr)) return hr;
      *static_cast<VARIANT_BOOL*>(target_) = converted.boolVal;
      return S_OK;
    case TKxValueKind::Int64:
      hr = Converted(value, VT_I8, &converted);
      if (FAILED(hr)) return hr;
      *static_cast<LONGLONG*>(target_) = converted.llVal;
      return S_OK;
    case TKxValueKind::Variant: {
      VARIANT copy;
      VariantInit(&copy);
      // Copied before the target is cleared, so a failed copy leaves the old value in place. The
      // bitwise assignment below then moves the copy's contents, which is why the local is not
      // cleared.
      hr = VariantCopy(&copy, &value);
      if (FAILED(hr)) return hr;
      VARIANT* target = static_cast<VARIANT*>(target_);
      VariantClear(target);
      *target = copy;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}
