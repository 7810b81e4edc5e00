// A filter object attached to another object (search options, a grouping manager): the check that
// an argument is one, and its text form as those objects send it.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The object's IKxFilter2 into `filter`; E_INVALIDARG for null or an object without it (the
// output then null).
[[nodiscard]] HRESULT AsAttachableFilter(IDispatch* object, CComPtr<IKxFilter2>& filter);

// The filter's whole text form (`_Text` of IKxFilter); its failure unchanged, E_NOINTERFACE for a
// filter without IKxFilter.
[[nodiscard]] HRESULT AttachedFilterText(IKxFilter2* filter, CBstr& text);

}  // namespace Global
