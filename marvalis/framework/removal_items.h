// The items a factory's RemoveItem is given, one VARIANT each: the elements of a SAFEARRAY of
// VARIANTs, the items 1..Count of a list object (IList), or else the one value (an entity object
// or an id).
#pragma once

#include <vector>

#include "kx/comutil.h"

namespace Global {

// ids is followed once when it is by reference. E_INVALIDARG for VT_EMPTY and VT_NULL (also by
// reference) and for an array that does not hold VARIANTs or has more than one dimension; a
// list's own failure as it came. An empty array gives no items and S_OK.
[[nodiscard]] HRESULT CollectRemovalItems(const VARIANT& ids, std::vector<_variant_t>& items);

}  // namespace Global
