// Firing dispatch events (see kx/com/event_firing.h).
#include "kx/com/event_firing.h"

#include <vector>

#include "kx/variant.h"

namespace {

// The argument array of one sink's call: fresh copies of the caller's arguments, reversed.
class SinkArguments {
 public:
  SinkArguments(const VARIANT* args, UINT count) : m_args(args), m_count(count), m_slots(count) {
    for (VARIANT& v : m_slots) VariantInit(&v);
  }
  ~SinkArguments() { Clear(); }

  HRESULT Fill() {
    Clear();
    for (UINT i = 0; i < m_count; ++i) {
      HRESULT hr = VariantCopy(&m_slots[m_count - 1 - i], &m_args[i]);
      if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_OUTOFMEMORY;
    }
    return S_OK;
  }
  DISPPARAMS* Params() {
    m_params = DISPPARAMS{m_count ? m_slots.data() : nullptr, nullptr, m_count, 0};
    return &m_params;
  }

 private:
  void Clear() {
    for (VARIANT& v : m_slots) VariantClear(&v);
  }
  const VARIANT* m_args;
  UINT m_count;
  std::vector<VARIANT> m_slots;
  DISPPARAMS m_params{};
};

template <class F>
void ForEach(KxConnectionPointCore& point, KxFiring mode, F&& call) {
  if (mode == KxFiring::UnderLock)
    point.ForEachSinkLocked(call);
  else
    point.ForEachSink(call);
}

}  // namespace

HRESULT KxFireEvent(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count, KxFiring mode) {
  if (count && !args) return E_POINTER;
  HRESULT result = S_OK;
  try {
    SinkArguments arguments(args, count);
    ForEach(point, mode, [&](IUnknown* sink) {
      HRESULT hr = arguments.Fill();
      if (FAILED(hr)) {
        result = hr;
        return false;
      }
      static_cast<IDispatch*>(sink)->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                            arguments.Params(), nullptr, nullptr, nullptr);
      return true;
    });
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return result;
}

VARIANT_BOOL KxFireVerdictEvent(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count,
                                KxFiring mode, HRESULT* hr_out) {
  if (hr_out) *hr_out = S_OK;
  if (count && !args) {
    if (hr_out) *hr_out = E_POINTER;
    return VARIANT_TRUE;
  }
  VARIANT result;
  VariantInit(&result);
  result.vt = VT_BOOL;
  result.boolVal = VARIANT_TRUE;
  try {
    SinkArguments arguments(args, count);
    ForEach(point, mode, [&](IUnknown* sink) {
      HRESULT hr = arguments.Fill();
      if (FAILED(hr)) {
        if (hr_out) *hr_out = hr;
        return false;
      }
      // Only the type is cleared: a sink that leaves the result alone keeps the earlier answer.
      LONGLONG bits = result.llVal;
      VariantClear(&result);
      result.vt = VT_EMPTY;
      result.llVal = bits;
      static_cast<IDispatch*>(sink)->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                            arguments.Params(), &result, nullptr, nullptr);
      return (result.lVal & 0xFFFF) != 0;
    });
  } catch (const std::bad_alloc&) {
    if (hr_out) *hr_out = E_OUTOFMEMORY;
  }
  VARIANT_BOOL verdict = result.vt == VT_BOOL ? result.boolVal : VARIANT_TRUE;
  VariantClear(&result);
  return verdict;
}
