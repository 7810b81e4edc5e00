// Reading the object model's early-bound interfaces from the shared units: a failing call raises
// EOleException with the HRESULT and the error information's text, or the member's name.
#pragma once

#include <string_view>

#include "kx/com/comptr.h"
#include "kx/types.h"
#include "kx/unknwn.h"

class IList;
class _com_error;

// Raises EOleException ("<member> failed: 0x<hr>") when the result is a failure.
void CheckComCall(HRESULT result, std::u16string_view member);
// The same with the description, source and help file of the thread's error information as the
// message, when `object` says (ISupportErrorInfo) that it sets them for interface `iid`.
void CheckComCall(HRESULT result, std::u16string_view member, IUnknown* object, REFIID iid);
// A failed late-bound call (KxDispatchCall) as EOleException: its HRESULT, with the description
// of its error information, else "<member> failed: 0x<hr>", as the message.
[[noreturn]] void RaiseComError(const _com_error& error, std::u16string_view member);
[[noreturn]] void RaiseNotTheObject(std::u16string_view what);

// The object as interface I; raises EOleException with `what` when it is null or not one.
template <class I>
CComPtr<I> QueryOrRaise(IUnknown* object, std::u16string_view what) {
  CComPtr<I> result;
  if (!object || FAILED(object->QueryInterface(&result)) || !result) RaiseNotTheObject(what);
  return result;
}

// The item of a 1-based list as interface I; raises when it is not one.
template <class I>
CComPtr<I> ListItemAs(IList& list, LONG index);

// The number of items of a list.
LONG ListCount(IList& list);
