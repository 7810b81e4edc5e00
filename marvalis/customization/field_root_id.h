// The root id of a customization field: VT_EMPTY (no list) or VT_I4, the id of the root node of
// the field's list.
#pragma once

#include "kx/com/comvariant.h"

// VT_EMPTY and VT_NULL give VT_EMPTY; any value that converts to a 32-bit number gives VT_I4 of
// it. E_INVALIDARG, with error information, for anything else (an object, a text that is no
// number), so the changes text never carries a root id that is no number.
[[nodiscard]] HRESULT RootIdFromVariant(const VARIANT& value, CComVariant& rootId);

// Two root ids as RootIdFromVariant makes them: both empty, or both the same number.
bool SameRootId(const VARIANT& a, const VARIANT& b);

// Whether the root id names a list: set and not 0.
bool IsRootIdSet(const VARIANT& rootId);
