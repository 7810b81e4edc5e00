// Firing dispatch events (see kx/com/event_firing.h).
#include "kx/com/event_firing.h"

#include <vector>

#include "kx/variant.h"

namespace {

// The argument array of one sink's call: fresh copies of the caller's arguments, reversed.
class SinkArguments {
 public:
  // Slots are initialized to VT_EMPTY at once, because Clear runs on them before the first fill.
  // The caller's array is kept by pointer and must outlive this object.
  SinkArguments(const VARIANT* args, UINT count) : args_(args), count_(count), slots_(count) {
    for (VARIANT& v : slots_) VariantInit(&v);
  }
  ~SinkArguments() { Clear(); }

  HRESULT Fill() {
    Clear();
    for (UINT i = 0; i < count_; ++i) {
      // Dispatch calls take arguments last to first: for a, b, c the first goes to slot 2 and the
      // slots read c, b, a. A by-reference argument is copied as a reference, so a sink can still
      // write to the caller's variable.
      HRESULT hr = VariantCopy(&slots_[count_ - 1 - i], &args_[i]);
      // Slots filled before the failure stay as they are; the next Fill or the destructor clears
      // them.
      if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_OUTOFMEMORY;
    }
    return S_OK;
  }
  // The result points into this object and holds until the next call or its destruction.
  DISPPARAMS* Params() {
    params_ = DISPPARAMS{count_ ? slots_.data() : nullptr, nullptr, count_, 0};
    return &params_;
  }

 private:
  void Clear() {
    for (VARIANT& v : slots_) VariantClear(&v);
  }
  const VARIANT* args_;
  UINT count_;
  std::vector<VARIANT> slots_;
  DISPPARAMS params_{};
};

// Walks the sinks in the chosen mode. The callback returns false to ask for the walk to end.
template <class F>
void ForEach(KxConnectionPointCore& point, KxFiring mode, F&& call) {
  switch (mode) {
    case KxFiring::UnderLock:
      point.ForEachSinkLocked(call);
      return;
    case KxFiring::Snapshot:
      for (const CComPtr<IUnknown>& sink : point.Snapshot())
        if (!call(sink.get())) return;
      return;
    case KxFiring::SlotBySlot:
      point.ForEachSink(call);
      return;
  }
}

// Invokes dispid on each sink that forEach hands over.
template <class ForEachSink>
HRESULT FireEvent(ForEachSink&& forEach, DISPID dispid, const VARIANT* args, UINT count) {
  // A null array is accepted when the count is zero.
  if (count && !args) return E_POINTER;
  HRESULT result = S_OK;
  try {
    SinkArguments arguments(args, count);
    forEach([&](IUnknown* sink) {
      // Refilled for each sink, so one that alters its argument slots does not affect the next.
      HRESULT hr = arguments.Fill();
      if (FAILED(hr)) {
        result = hr;
        return false;
      }
      // The cast makes no query, so the connection point must hold IDispatch pointers. The sink's
      // HRESULT is dropped: one failing sink does not keep the event from the others.
      static_cast<IDispatch*>(sink)->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                            arguments.Params(), nullptr, nullptr, nullptr);
      return true;
    });
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return result;
}

}  // namespace

HRESULT KxFireEvent(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count, KxFiring mode) {
  return FireEvent([&](auto&& call) { ForEach(point, mode, call); }, dispid, args, count);
}

HRESULT KxFireEvent(KxGitConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count) {
  return FireEvent(
      [&](auto&& call) {
        for (const CComPtr<IUnknown>& sink : point.FetchSinks())
          if (!call(sink.get())) return;
      },
      dispid, args, count);
}

// Asks the sinks in turn for a yes or no and ends the walk at the first no. Failures are reported
// through hr_out alone, which may be null; the return value is then still a verdict.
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
  // The answer starts as yes, so an event without sinks is approved.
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
      // The low 16 bits overlay boolVal: VARIANT_TRUE is -1, read here as 0xFFFF, and
      // VARIANT_FALSE is 0, which stops the walk.
      return (result.lVal & 0xFFFF) != 0;
    });
  } catch (const std::bad_alloc&) {
    if (hr_out) *hr_out = E_OUTOFMEMORY;
  }
  // A result that is not VT_BOOL, such as the VT_EMPTY left by a silent sink, counts as yes.
  VARIANT_BOOL verdict = result.vt == VT_BOOL ? result.boolVal : VARIANT_TRUE;
  VariantClear(&result);
  return verdict;
}
