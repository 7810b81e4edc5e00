// Reading the object model's early-bound interfaces from the shared units: a failing call raises
// EOleException with the member's name and the HRESULT.
#pragma once

#include <string_view>

#include "kx/com/comptr.h"
#include "kx/types.h"

class IList;

// Raises EOleException ("<member> failed: 0x<hr>") when the result is a failure.
void CheckComCall(HRESULT result, std::u16string_view member);

// The item of a 1-based list as interface I; raises when it is not one.
template <class I>
CComPtr<I> ListItemAs(IList& list, LONG index);

// The number of items of a list.
LONG ListCount(IList& list);
