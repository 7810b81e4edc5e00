// A part of a class on a template level that answers IDispatch with the class's IDispatchImpl<I>
// part in place of the dispatcher its level answers, so that only I's members are reachable by
// name through it (a class skeleton's `[via_impl(I)] interface IDispatch;` line). Its map entry,
// KxMapBlind<KxDispatchPart<I>>, comes before the level's map; every other id goes on.
#pragma once

#include "kx/dispatch/dispatch_impl.h"

template <class I>
class KxDispatchPart {
 public:
  virtual ~KxDispatchPart() = default;

  HRESULT KxBlindQuery(REFIID iid, void** out) {
    *out = nullptr;
    if (iid != KxIidOf<IDispatch>()) return S_FALSE;
    // The class's one IDispatchImpl<I> part, a sibling base of this one.
    auto* part = dynamic_cast<IDispatchImpl<I>*>(this);
    if (!part) return S_FALSE;
    IDispatch* answer = static_cast<I*>(part);
    answer->AddRef();
    *out = answer;
    return S_OK;
  }
};
