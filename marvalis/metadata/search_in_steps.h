// Whether search options ask a factory's text search to look into the steps of its entities
// instead of the entities themselves (the options' SEARCH_IN_STEPS).
#pragma once

#include "kx/unknwn.h"

namespace Global {

// E_POINTER for a null object or flag; E_INVALIDARG, without error information, for an object
// that does not answer ISearchOptions; the failure of its Property(SEARCH_IN_STEPS), the flag
// untouched. Otherwise the flag is true exactly when the value reads as VARIANT_TRUE (an option
// never set reads as false) and the answer is Property's.
[[nodiscard]] HRESULT IsSearchInSteps(IUnknown* options, bool* inSteps);

}  // namespace Global
