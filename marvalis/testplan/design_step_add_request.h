// The request of a design step that AddItem creates at once on the server ("PostDesStep"), read
// from the item data: a name, or an array of one to four values (name, description, order, linked
// test id). A VARIANT reference is read through.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace design_step_add {

// The values an array leaves out.
constexpr WCHAR kDefaultDescription[] = u"Add description here...";
constexpr LONG kDefaultOrder = -4;
constexpr LONG kNoLinkedTest = -1;

// S_OK with the record TESTID, NAME, ORDER, NEW_VALUES {DS_LINK_TEST} (only when the array gives
// all four values), DESC. An array of none or more than four values: 1501 (DESSTEP_E_CREATE)
// "Wrong number of array elements." from source; a blank name (empty or spaces only), an element
// without a text or any other item data: E_INVALIDARG. Nothing is sent.
HRESULT BuildRequest(LONG testId, const VARIANT& itemData, REFCLSID source, CBstr& request);

}  // namespace design_step_add
