// _variant_t: construction from the basic types, and conversions that raise on failure.
#include <cstring>

#include "kx/comerror.h"

namespace {

// Holds a typed value in a VARIANT and raises a COM error when a copy, clear or conversion fails,
// since this helper passes every failed HRESULT to _com_issue_error. Constructors first make the
// storage empty, then set the type tag and the matching union field. Copies go through
// VariantCopy, while moves, Attach and Detach transfer the raw bytes and reset the source, so one
// side owns the content. Conversion operators read a matching type directly and otherwise go
// through Converted.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace

_variant_t::_variant_t(const VARIANT& other) {
  VariantInit(this);
  Check(VariantCopy(this, &other));
}

_variant_t::_variant_t(const VARIANT* other) {
  // VariantCopy clears its destination first, so the raw storage must already be a valid empty
  // VARIANT.
  VariantInit(this);
  if (!other) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, other));
}

_variant_t::_variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}

_variant_t::_variant_t(_variant_t&& other) noexcept {
  std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&other), sizeof(VARIANT));
  // Resetting without clearing is what completes the move: the string, array or interface now
  // belongs to this object, and a clear here would free it.
  VariantInit(&other);
}

// With copy false this takes over the content and leaves the caller's VARIANT empty, which is why
// the parameter is not const.
_variant_t::_variant_t(VARIANT& other, bool copy) {
  VariantInit(this);
  if (copy) {
    Check(VariantCopy(this, &other));
  } else {
    std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
    VariantInit(&other);
  }
}

_variant_t::_variant_t(short value, VARTYPE vt) {
  VariantInit(this);
  if (vt != VT_I2 && vt != VT_BOOL) _com_issue_error(E_INVALIDARG);
  this->vt = vt;
  // A Boolean is normalised to the two VARIANT values, so 5 passed with VT_BOOL is stored as
  // VARIANT_TRUE (-1), while with VT_I2 it stays 5.
  if (vt == VT_BOOL)
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  else
    iVal = value;
}

_variant_t::_variant_t(int value, VARTYPE vt) {
  VariantInit(this);
  if (vt != VT_I4 && vt != VT_INT && vt != VT_ERROR) _com_issue_error(E_INVALIDARG);
  this->vt = vt;
  lVal = value;  // lVal, intVal and scode share their storage
}

_variant_t::_variant_t(float value) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = value;
}

_variant_t::_variant_t(double value, VARTYPE vt) {
  VariantInit(this);
  if (vt != VT_R8 && vt != VT_DATE) _com_issue_error(E_INVALIDARG);
  this->vt = vt;
  dblVal = value;  // dblVal and date share their storage
}

_variant_t::_variant_t(const CY& value) {
  VariantInit(this);
  vt = VT_CY;
  cyVal = value;
}

_variant_t::_variant_t(const _bstr_t& value) {
  VariantInit(this);
  bstrVal = value.copy();
  vt = VT_BSTR;
}

// The temporary _bstr_t lives until the delegated constructor returns, and that constructor takes
// its own copy of the string.
_variant_t::_variant_t(const char16_t* text) : _variant_t(_bstr_t(text)) {}
_variant_t::_variant_t(const char* utf8) : _variant_t(_bstr_t(utf8)) {}

// With add_ref false the caller's reference passes to this object and the caller must not release
// it. A null object still gives VT_DISPATCH, not VT_EMPTY.
_variant_t::_variant_t(IDispatch* object, bool add_ref) noexcept {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = object;
  if (object && add_ref) object->AddRef();
}

_variant_t::_variant_t(IUnknown* object, bool add_ref) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = object;
  if (object && add_ref) object->AddRef();
}

_variant_t::_variant_t(bool value) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(BYTE value) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = value;
}

_variant_t::_variant_t(char value) noexcept {
  VariantInit(this);
  vt = VT_I1;
  cVal = value;
}

_variant_t::_variant_t(unsigned short value) noexcept {
  VariantInit(this);
  vt = VT_UI2;
  uiVal = value;
}

_variant_t::_variant_t(unsigned int value, VARTYPE vt) {
  VariantInit(this);
  if (vt != VT_UI4 && vt != VT_UINT) _com_issue_error(E_INVALIDARG);
  this->vt = vt;
  ulVal = value;
}

_variant_t::_variant_t(long value) noexcept {
  VariantInit(this);
  // A long is tagged as eight bytes, so 5L becomes VT_I8 and does not compare equal to the int 5,
  // which is VT_I4.
  vt = VT_I8;
  llVal = value;
}

_variant_t::_variant_t(long long value) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = value;
}

_variant_t::_variant_t(unsigned long value) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = value;
}

_variant_t::_variant_t(unsigned long long value) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = value;
}

_variant_t& _variant_t::operator=(const VARIANT& other) {
  Check(VariantCopy(this, &other));
  return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& other) { return *this = static_cast<const VARIANT&>(other); }

_variant_t& _variant_t::operator=(_variant_t&& other) noexcept {
  // Without this test a self-move would free the content and then leave the object empty.
  if (this != &other) {
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&other), sizeof(VARIANT));
    VariantInit(&other);
  }
  return *this;
}

// Compares without converting: differing type tags are unequal even when the numbers or the object
// pointers agree.
bool _variant_t::operator==(const VARIANT& other) const noexcept {
  if (this == &other) return true;
  if (vt != other.vt) return false;
  // By-reference values are equal only when they point at the same address; the values there are
  // not read. This must precede the switch, whose cases name unmodified types.
  if (vt & VT_BYREF) return byref == other.byref;
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR: {
      UINT a = SysStringByteLen(bstrVal), b = SysStringByteLen(other.bstrVal);
      // Lengths are in bytes and embedded nulls count. A null BSTR has length 0 and so equals an
      // empty one, and the a == 0 test keeps null away from memcmp.
      return a == b && (a == 0 || std::memcmp(bstrVal, other.bstrVal, a) == 0);
    }
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8: case VT_DATE: return dblVal == other.dblVal;
    case VT_BOOL: return (boolVal != 0) == (other.boolVal != 0);
    case VT_UNKNOWN: case VT_DISPATCH: return punkVal == other.punkVal;
    case VT_I1: case VT_UI1: return bVal == other.bVal;
    case VT_I2: case VT_UI2: return uiVal == other.uiVal;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return ulVal == other.ulVal;
    // Currency is a scaled 64-bit integer, so comparing the raw bits is exact.
    case VT_I8: case VT_UI8: case VT_CY: return ullVal == other.ullVal;
    default: return false;  // arrays are not compared by value
  }
}

// Converts into a separate variant, so this object keeps its type and value even when the
// conversion raises.
_variant_t _variant_t::Converted(VARTYPE target) const {
  _variant_t out;
  Check(VariantChangeType(&out, this, 0, target));
  return out;
}

// The shortcut needs the exact tag. Reading the field out of the temporary is fine for these
// scalar types, as they own nothing that dies with it.
_variant_t::operator short() const { return vt == VT_I2 ? iVal : Converted(VT_I2).iVal; }
_variant_t::operator int() const { return vt == VT_I4 ? lVal : Converted(VT_I4).lVal; }
_variant_t::operator float() const { return vt == VT_R4 ? fltVal : Converted(VT_R4).fltVal; }
_variant_t::operator double() const { return vt == VT_R8 ? dblVal : Converted(VT_R8).dblVal; }
_variant_t::operator CY() const { return vt == VT_CY ? cyVal : Converted(VT_CY).cyVal; }
_variant_t::operator bool() const { return (vt == VT_BOOL ? boolVal : Converted(VT_BOOL).boolVal) != 0; }
_variant_t::operator BYTE() const { return vt == VT_UI1 ? bVal : Converted(VT_UI1).bVal; }
_variant_t::operator char() const { return vt == VT_I1 ? cVal : Converted(VT_I1).cVal; }
_variant_t::operator unsigned short() const { return vt == VT_UI2 ? uiVal : Converted(VT_UI2).uiVal; }
_variant_t::operator unsigned int() const { return vt == VT_UI4 ? ulVal : Converted(VT_UI4).ulVal; }
_variant_t::operator LONGLONG() const { return vt == VT_I8 ? llVal : Converted(VT_I8).llVal; }
_variant_t::operator ULONGLONG() const { return vt == VT_UI8 ? ullVal : Converted(VT_UI8).ullVal; }

_variant_t::operator _bstr_t() const {
  if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
  _variant_t text = Converted(VT_BSTR);
  // Detach keeps the temporary's destructor from freeing the string, and false makes the _bstr_t
  // adopt it instead of copying it again.
  return _bstr_t(text.Detach().bstrVal, false);
}

_variant_t::operator IDispatch*() const {
  if (vt == VT_DISPATCH) {
    // The caller receives a reference of its own on both paths and must release it.
    if (pdispVal) pdispVal->AddRef();
    return pdispVal;
  }
  _variant_t object = Converted(VT_DISPATCH);
  return object.Detach().pdispVal;  // the converted reference goes to the caller
}

_variant_t::operator IUnknown*() const {
  if (vt == VT_UNKNOWN) {
    if (punkVal) punkVal->AddRef();
    return punkVal;
  }
  _variant_t object = Converted(VT_UNKNOWN);
  return object.Detach().punkVal;
}

void _variant_t::Clear() { Check(VariantClear(this)); }

void _variant_t::Attach(VARIANT& other) {
  // Clearing comes first: if it raises, the other VARIANT has not been touched and still owns its
  // content.
  Clear();
  std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
  VariantInit(&other);
}

// The caller becomes the owner and must clear the returned VARIANT, as this object is empty
// afterwards.
VARIANT _variant_t::Detach() noexcept {
  VARIANT out;
  std::memcpy(&out, static_cast<VARIANT*>(this), sizeof(VARIANT));
  VariantInit(this);
  return out;
}

VARIANT* _variant_t::GetAddress() {
  // The old content is released first because a callee filling an out-parameter overwrites it
  // without clearing.
  Clear();
  return this;
}

void _variant_t::ChangeType(VARTYPE target, const _variant_t* source) {
  // Without a source the value is converted in place; with one, the source is left as it was.
  Check(VariantChangeType(this, source ? source : this, 0, target));
}

// The new value is built before the old one is released, so a failure while building it leaves
// this object unchanged.
void _variant_t::SetString(const char* utf8) { *this = _variant_t(utf8); }
