// Invoke over dispatch tables: maps DISPPARAMS onto a member's parameters, converts them to the
// member's C++ types, calls the member's thunk and hands back out-values and the result.
#include <cstring>
#include <memory>
#include <new>

#include "kx/dispatch/table_dispatch.h"
#include "kx/errorinfo.h"

namespace {

bool IsTableArgument(const KxDispParam& p) { return (p.flags & (KX_PARAM_LCID | KX_PARAM_RETVAL)) == 0; }
bool IsOut(const KxDispParam& p) { return (p.flags & KX_PARAM_OUT) != 0; }
bool IsIn(const KxDispParam& p) { return (p.flags & KX_PARAM_IN) != 0; }
bool IsInterface(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// "Argument left out" as callers pass it in a hole of the argument list.
bool IsMissingMarker(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Address of the value of type vt inside a VARIANT: where a thunk reads or writes it.
void* ValueStorage(VARIANT& v, VARTYPE vt) {
  if (vt == VT_VARIANT) return &v;
  if ((vt & VT_ARRAY) != 0) return &v.parray;
  switch (vt) {
    case VT_BSTR: return &v.bstrVal;
    case VT_I4: return &v.lVal;
    case VT_UI4: return &v.ulVal;
    case VT_INT: return &v.intVal;
    case VT_UINT: return &v.uintVal;
    case VT_I2: return &v.iVal;
    case VT_UI2: return &v.uiVal;
    case VT_UI1: return &v.bVal;
    case VT_R4: return &v.fltVal;
    case VT_R8: return &v.dblVal;
    case VT_DATE: return &v.date;
    case VT_BOOL: return &v.boolVal;
    case VT_ERROR: return &v.scode;
    case VT_I8: return &v.llVal;
    case VT_UI8: return &v.ullVal;
    case VT_DISPATCH: return &v.pdispVal;
    case VT_UNKNOWN: return &v.punkVal;
    default: return nullptr;
  }
}

// An empty value of type vt (zero, null string, null pointer, VT_EMPTY for VARIANT).
void EmptyValue(VARIANT& v, VARTYPE vt) {
  VariantInit(&v);
  if (vt != VT_VARIANT) v.vt = vt;
}

HRESULT DefaultValue(const KxDispParam& p, VARIANT& out) {
  VariantInit(&out);
  if ((p.flags & KX_PARAM_HASDEFAULT) == 0) {
    // An optional VARIANT without a default receives the "missing" marker.
    out.vt = VT_ERROR;
    out.scode = DISP_E_PARAMNOTFOUND;
    return S_OK;
  }
  switch (p.def.vt) {
    case VT_I4: out.vt = VT_I4; out.lVal = p.def.lVal; break;
    case VT_R8: out.vt = VT_R8; out.dblVal = p.def.dblVal; break;
    case VT_BOOL: out.vt = VT_BOOL; out.boolVal = p.def.lVal ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR:
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocString(p.def.text);
      if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    default: break;
  }
  return S_OK;
}

// Converts an [in] value to the parameter's type. The result is owned by `slot`; interface
// parameters that name an interface also leave the queried pointer in *queried (owned).
HRESULT ConvertIn(const KxDispParam& p, const VARIANT& source, VARIANT& slot, IUnknown** queried) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, const_cast<VARIANT*>(&source));
  if (FAILED(hr)) return hr;
  if (p.vt == VT_VARIANT) {
    slot = value;
    return S_OK;
  }
  if (p.iid != nullptr) {
    // A specific interface: the object must answer it.
    if (!IsInterface(value.vt)) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    void* answer = nullptr;
    if (object != nullptr && FAILED(object->QueryInterface(*p.iid, &answer))) hr = DISP_E_TYPEMISMATCH;
    *queried = static_cast<IUnknown*>(answer);
    VariantClear(&value);
    return hr;
  }
  if ((p.vt & VT_ARRAY) != 0) {
    if (value.vt != p.vt) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    slot = value;
    return S_OK;
  }
  hr = VariantChangeType(&slot, &value, 0, p.vt);
  VariantClear(&value);
  if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  return S_OK;
}

void FillExceptionInfo(EXCEPINFO* info, HRESULT hr) {
  std::memset(info, 0, sizeof(*info));
  info->scode = hr;
  IErrorInfo* error = nullptr;
  if (GetErrorInfo(0, &error) == S_OK && error != nullptr) {
    error->GetDescription(&info->bstrDescription);
    error->GetSource(&info->bstrSource);
    error->GetHelpFile(&info->bstrHelpFile);
    error->GetHelpContext(&info->dwHelpContext);
    error->Release();
  }
}

// A fixed-size array that lives on the stack for the usual few parameters: a call allocates
// nothing for its own bookkeeping.
template <class T, size_t N = 8>
class SmallArray {
 public:
  explicit SmallArray(size_t size) : size_(size) {
    if (size > N) {
      heap_.reset(new T[size]());
      data_ = heap_.get();
    } else {
      data_ = reinterpret_cast<T*>(inline_);  // only the elements in use are made
      for (size_t i = 0; i < size; ++i) new (&data_[i]) T();
    }
  }
  ~SmallArray() {
    if (!heap_)
      for (size_t i = 0; i < size_; ++i) data_[i].~T();
  }
  SmallArray(const SmallArray&) = delete;
  SmallArray& operator=(const SmallArray&) = delete;
  T& operator[](size_t i) { return data_[i]; }
  size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T* data() { return data_; }

 private:
  alignas(T) unsigned char inline_[N * sizeof(T)];
  std::unique_ptr<T[]> heap_;
  T* data_;
  size_t size_;
};

// An [in] value the member can take as the caller gave it: the type already matches and the
// member receives it by value, so neither a conversion nor a copy is needed (the caller keeps
// owning it for the length of the call, as with a direct call).
bool CanBorrow(const KxDispParam& p, const VARIANT& given) {
  if (p.iid != nullptr || (given.vt & VT_BYREF) != 0) return false;
  if (p.vt == VT_VARIANT) return true;
  if ((p.vt & VT_ARRAY) != 0 || IsInterface(p.vt)) return false;
  return given.vt == p.vt;
}

// Per-parameter state of one call.
struct Slot {
  VARIANT value = {};          // converted value, or local storage of an out-value (VT_EMPTY)
  IUnknown* queried = nullptr; // [in] interface answered by QueryInterface (released after the call)
  void* interfaceIn = nullptr; // what an [in] interface slot hands to the thunk
  VARIANT* writeBack = nullptr;  // caller's VT_BYREF|VT_VARIANT to receive the out-value
  bool isResult = false;
  void* storage = nullptr;     // what the thunk receives
};

class Call {
 public:
  Call(const KxDispMember& member, DISPPARAMS& params, UINT* argErr, LCID lcid)
      : member_(member),
        params_(params),
        argErr_(argErr),
        lcid_(lcid),
        slots_(member.paramCount),
        argParams_(member.paramCount),
        position_(member.paramCount) {}
  ~Call() {
    for (Slot& s : slots_) {
      if (s.value.vt != VT_EMPTY) VariantClear(&s.value);
      if (s.queried != nullptr) s.queried->Release();
    }
  }

  HRESULT Run(void* object, VARIANT* result, bool* called) {
    HRESULT hr = MapArguments();
    if (FAILED(hr)) return hr;
    hr = Prepare();
    if (FAILED(hr)) return hr;
    SmallArray<void*> args(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) args[i] = slots_[i].storage;
    *called = true;
    hr = member_.thunk(object, args.data());
    if (FAILED(hr)) return hr;
    Finish(result);
    return hr;
  }

 private:
  void SetArgErr(UINT index) {
    if (argErr_ != nullptr) *argErr_ = index;
  }

  // Decides which rgvarg entry feeds each argument parameter (position[k] = rgvarg index or -1).
  HRESULT MapArguments() {
    UINT count = 0;
    for (UINT i = 0; i < member_.paramCount; ++i)
      if (IsTableArgument(member_.params[i])) argParams_[count++] = i;
    argCount_ = count;
    for (UINT k = 0; k < count; ++k) position_[k] = -1;
    const UINT cArgs = params_.cArgs, cNamed = params_.cNamedArgs;
    const bool put = (member_.invokeKind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;

    bool namedValue = false;
    for (UINT i = 0; i < cNamed; ++i)
      if (params_.rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) namedValue = true;
    const UINT namedByPosition = cNamed - (namedValue ? 1 : 0);

    // Positional arguments come last in rgvarg, in reverse order. A property put's value is
    // the named DISPID_PROPERTYPUT argument, or else the last positional one.
    UINT positional = cArgs - cNamed;
    UINT slotsForPositional = count;
    if (put) {
      if (count == 0) return DISP_E_BADPARAMCOUNT;
      slotsForPositional = count - 1;
      if (!namedValue && positional > 0) {
        position_[count - 1] = static_cast<int>(cNamed);  // rgvarg[cNamed] is the last positional
        --positional;
      }
    }
    if (positional > slotsForPositional) return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < positional; ++j) position_[j] = static_cast<int>(cArgs - 1 - j);

    for (UINT i = 0; i < cNamed; ++i) {
      DISPID id = params_.rgdispidNamedArgs[i];
      int target;
      if (id == DISPID_PROPERTYPUT) {
        if (!put) {
          SetArgErr(i);
          return DISP_E_PARAMNOTFOUND;
        }
        target = static_cast<int>(count - 1);
      } else if (id >= 0 && static_cast<UINT>(id) < count) {
        target = id;
      } else {
        SetArgErr(i);
        return DISP_E_PARAMNOTFOUND;
      }
      if (position_[target] != -1) {
        SetArgErr(i);
        return DISP_E_PARAMNOTFOUND;
      }
      position_[target] = static_cast<int>(i);
    }

    // Arguments that are not there: optional ones take their default; a required one left out
    // at the end of a positional list is a wrong count, anywhere else it is not optional.
    for (UINT k = 0; k < count; ++k) {
      const KxDispParam& p = member_.params[argParams_[k]];
      bool absent = position_[k] == -1 || IsMissingMarker(params_.rgvarg[position_[k]]);
      if (!absent || (p.flags & KX_PARAM_OPTIONAL) != 0) continue;
      if (position_[k] == -1 && namedByPosition == 0) return DISP_E_BADPARAMCOUNT;
      return DISP_E_PARAMNOTOPTIONAL;
    }
    return S_OK;
  }

  HRESULT Prepare() {
    for (UINT k = 0; k < argCount_; ++k) {
      HRESULT hr = PrepareArgument(argParams_[k], position_[k]);
      if (FAILED(hr)) {
        if (position_[k] >= 0 && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW))
          SetArgErr(static_cast<UINT>(position_[k]));
        return hr;
      }
    }
    for (UINT i = 0; i < member_.paramCount; ++i) {
      const KxDispParam& p = member_.params[i];
      Slot& s = slots_[i];
      if ((p.flags & KX_PARAM_LCID) != 0) {
        s.value.vt = VT_I4;
        s.value.lVal = static_cast<LONG>(lcid_);
        s.storage = &s.value.lVal;
      } else if ((p.flags & KX_PARAM_RETVAL) != 0) {
        EmptyValue(s.value, p.vt);
        s.storage = ValueStorage(s.value, p.vt);
        s.isResult = true;
      }
    }
    return S_OK;
  }

  HRESULT PrepareArgument(UINT index, int argument) {
    const KxDispParam& p = member_.params[index];
    Slot& s = slots_[index];
    const VARIANT* given = argument >= 0 ? &params_.rgvarg[argument] : nullptr;
    if (given != nullptr && IsMissingMarker(*given)) given = nullptr;

    if (IsOut(p)) return PrepareOut(p, s, given);
    if (given != nullptr && CanBorrow(p, *given)) {
      s.storage = p.vt == VT_VARIANT ? const_cast<VARIANT*>(given) : ValueStorage(*const_cast<VARIANT*>(given), p.vt);
      return S_OK;
    }

    VARIANT fallback;
    VariantInit(&fallback);
    if (given == nullptr) {
      HRESULT hr = DefaultValue(p, fallback);
      if (FAILED(hr)) return hr;
      given = &fallback;
    }
    HRESULT hr = ConvertIn(p, *given, s.value, &s.queried);
    VariantClear(&fallback);
    if (FAILED(hr)) return hr;
    if (IsInterface(p.vt)) {
      s.interfaceIn = p.iid != nullptr ? static_cast<void*>(s.queried)
                      : p.vt == VT_DISPATCH ? static_cast<void*>(s.value.pdispVal)
                                            : static_cast<void*>(s.value.punkVal);
      s.storage = &s.interfaceIn;
    } else {
      s.storage = ValueStorage(s.value, p.vt);
    }
    return S_OK;
  }

  // [out] and [in, out]: the caller passes VT_BYREF of the parameter's type (the member writes
  // straight into the caller's storage), or VT_BYREF|VT_VARIANT (the value is converted into a
  // local and written back after a successful call).
  HRESULT PrepareOut(const KxDispParam& p, Slot& s, const VARIANT* given) {
    const bool in = IsIn(p);
    if (given == nullptr) {  // an optional out-value nobody asked for
      if (p.vt == VT_VARIANT) {
        HRESULT hr = DefaultValue(p, s.value);
        if (FAILED(hr)) return hr;
      } else {
        EmptyValue(s.value, p.vt);
      }
      s.storage = ValueStorage(s.value, p.vt);
      return S_OK;
    }
    if (p.vt == VT_VARIANT) {
      if (given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal != nullptr) {
        s.storage = given->pvarVal;
        return S_OK;
      }
      // A plain value for a VARIANT out-parameter: the member works on a copy that is dropped.
      HRESULT hr = in ? VariantCopyInd(&s.value, const_cast<VARIANT*>(given)) : S_OK;
      if (FAILED(hr)) return hr;
      s.storage = &s.value;
      return S_OK;
    }
    if (given->vt == (VT_BYREF | p.vt) && given->byref != nullptr && p.iid == nullptr) {
      s.storage = given->byref;
      return S_OK;
    }
    if (given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal != nullptr) {
      if (in) {
        HRESULT hr = ConvertIn(p, *given->pvarVal, s.value, &s.queried);
        if (FAILED(hr)) return hr;
      } else {
        EmptyValue(s.value, p.vt);
      }
      s.writeBack = given->pvarVal;
      s.storage = ValueStorage(s.value, p.vt);
      return S_OK;
    }
    if (p.iid != nullptr && !in && given->vt == (VT_BYREF | p.vt) && given->byref != nullptr) {
      s.storage = given->byref;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }

  void Finish(VARIANT* result) {
    for (Slot& s : slots_) {
      if (s.writeBack != nullptr) {
        VariantClear(s.writeBack);
        *s.writeBack = s.value;
        VariantInit(&s.value);
      } else if (s.isResult && result != nullptr) {
        *result = s.value;
        VariantInit(&s.value);
      }
    }
  }

  const KxDispMember& member_;
  DISPPARAMS& params_;
  UINT* argErr_;
  LCID lcid_;
  SmallArray<Slot> slots_;
  SmallArray<UINT> argParams_;  // the parameters that take arguments, in order
  UINT argCount_ = 0;
  SmallArray<int> position_;
};

}  // namespace

HRESULT KxInvokeFromTable(const KxDispTable& table, void* object, DISPID dispid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr,
                          LCID lcid) {
  if (result != nullptr) VariantInit(result);
  if (params == nullptr || params->cNamedArgs > params->cArgs ||
      (params->cArgs > 0 && params->rgvarg == nullptr) ||
      (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr))
    return E_INVALIDARG;
  if (object == nullptr) return E_POINTER;

  const KxDispMember* member = KxFindDispMember(table, dispid, flags, &object);
  if (member == nullptr || member->thunk == nullptr) return DISP_E_MEMBERNOTFOUND;

  // Error information left over from earlier calls must not be mistaken for this member's.
  SetErrorInfo(0, nullptr);
  HRESULT hr;
  bool called = false;
  try {
    Call call(*member, *params, argErr, lcid);
    hr = call.Run(object, result, &called);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // Members catch their own exceptions; one that escapes still must not cross Invoke.
    return E_UNEXPECTED;
  }
  if (SUCCEEDED(hr) || !called || excepinfo == nullptr) return hr;
  FillExceptionInfo(excepinfo, hr);
  return DISP_E_EXCEPTION;
}
