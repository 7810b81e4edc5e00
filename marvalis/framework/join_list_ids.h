// The comma-joined id text of a list's entities ("12,57,300"), the OBJKEY of the multi-item
// version-control requests. Distinct from JoinListIdsWithOr (children_lists.h), which joins the ids
// of a filter condition.
#pragma once

#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Overwrites `ids` with the IBaseField IDs of the list's items in list order, joined by ","; items
// holding no entity, and entities whose id text is empty, add nothing (not even a separator).
// E_POINTER for a null list. A failing Count is returned with `ids` untouched; a failing ID read
// is returned as it is; a failing Item read is returned with error information of an empty
// description; any other exception is 5000 "Unknown error". After a failure `ids` holds the ids
// joined so far, each followed by ",". Takes no lock; never throws.
[[nodiscard]] HRESULT JoinListIds(IList* list, CBstr& ids);

}  // namespace Global
