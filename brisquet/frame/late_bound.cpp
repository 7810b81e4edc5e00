/*
 * Wraps late-bound calls in typed helpers: arguments become variants, KxDispatchCall makes the
 * call, and the answer is converted back to text, integer, truth or object. Failures travel as
 * _com_error, so no helper returns an error code. LateInt32 and LateTextRef own the storage that
 * by-reference arguments write into, and their values are read after the call.
 */
#include "frame/late_bound.h"

#include "kx/bstr.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/variant.h"

namespace {

IDispatch* Checked(IDispatch* object) {
  if (!object) _com_issue_error(E_POINTER);
  return object;
}

// Copies through VariantCopyInd first, so a by-reference value is followed to its content before
// conversion; the text "42" asked as VT_I4 comes back as 42.
_variant_t Converted(const _variant_t& value, VARTYPE type) {
  _variant_t plain;
  HRESULT hr = VariantCopyInd(&plain, &value);
  if (FAILED(hr)) _com_issue_error(hr);
  _variant_t converted;
  hr = VariantChangeType(&converted, &plain, 0, type);
  if (FAILED(hr)) _com_issue_error(hr);
  return converted;
}

// Null needs this test ahead of Converted, because VariantChangeType refuses VT_NULL with a type
// mismatch.
bool IsNothing(const _variant_t& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

}  // namespace

_variant_t LateGet(IDispatch* object, const char16_t* member, std::initializer_list<_variant_t> args) {
  return KxDispatchCall(Checked(object), member, DISPATCH_PROPERTYGET, args);
}

void LatePut(IDispatch* object, const char16_t* member, const _variant_t& value,
             std::initializer_list<_variant_t> args) {
  // The written value goes last, after its index: index k and value v are sent as {k, v}. More
  // than one index raises.
  switch (args.size()) {
    case 0:
      KxDispatchCall(Checked(object), member, DISPATCH_PROPERTYPUT, {value});
      return;
    case 1:
      KxDispatchCall(Checked(object), member, DISPATCH_PROPERTYPUT, {*args.begin(), value});
      return;
    default:
      _com_issue_error(DISP_E_BADPARAMCOUNT);
  }
}

// Asked as a method or a property read, as a late-bound call written with arguments is: a member the
// object model declares as a property with arguments (ZnVersion with its three outs, Item, Field)
// answers it too, and a member declared both ways answers as a method.
_variant_t LateMethod(IDispatch* object, const char16_t* member, std::initializer_list<_variant_t> args) {
  return KxDispatchCall(Checked(object), member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

// The view need not end in a null, so it is copied to get one; text after an embedded null is
// lost.
_variant_t LateArg(std::u16string_view text) { return _variant_t(_bstr_t(std::u16string(text).c_str())); }

_variant_t LateArg(int32_t number) { return _variant_t(static_cast<int>(number), VT_I4); }

_variant_t LateTruthArg(bool value) { return _variant_t(value); }

std::u16string LateText(const _variant_t& value) {
  if (IsNothing(value)) return {};
  const _variant_t text = Converted(value, VT_BSTR);
  // SysStringLen keeps embedded nulls, and a null BSTR counts as empty text.
  return text.bstrVal ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal)) : std::u16string();
}

int32_t LateInt(const _variant_t& value) {
  if (IsNothing(value)) return 0;
  return Converted(value, VT_I4).lVal;
}

// Goes through the integer, so -1 is true, while 0.4 rounds to 0 and is false.
bool LateTruth(const _variant_t& value) { return LateInt(value) != 0; }

CComPtr<IDispatch> LateObjectOf(const _variant_t& value) {
  _variant_t plain;
  HRESULT hr = VariantCopyInd(&plain, &value);
  if (FAILED(hr)) _com_issue_error(hr);
  if (IsNothing(plain)) return nullptr;
  // The CComPtr takes its own reference, which outlives the clearing of `plain`.
  if (plain.vt == VT_DISPATCH) return CComPtr<IDispatch>(plain.pdispVal);
  if (plain.vt == VT_UNKNOWN) {
    if (!plain.punkVal) return nullptr;
    CComPtr<IDispatch> object;
    hr = plain.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) _com_issue_error(hr);
    return object;
  }
  _com_issue_error(DISP_E_TYPEMISMATCH);
}

// The variant carries only the address of value_, so this object must outlive the call.
_variant_t LateInt32::Arg() {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_I4;
  reference.plVal = &value_;
  return _variant_t(reference);
}

LateTextRef::LateTextRef(std::u16string_view initial)
    : text_(SysAllocStringLen(initial.data(), static_cast<UINT>(initial.size()))) {}

LateTextRef::~LateTextRef() { SysFreeString(text_); }

// The callee may free and replace the BSTR through this pointer. Clearing a by-reference variant
// frees nothing, so the destructor remains the one place here that frees text_.
_variant_t LateTextRef::Arg() {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_BSTR;
  reference.pbstrVal = &text_;
  return _variant_t(reference);
}

std::u16string LateTextRef::Value() const {
  return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string();
}
