// Making a new empty plain list (the entity framework's 1-based list of VARIANT items). The
// framework installs its maker when it is built; until then making a list fails with a clear
// error instead of handing out something that only looks like a list.
#pragma once

#include "framework_seams.h"

namespace Global {

typedef HRESULT (*PlainListMaker)(IList** list);
// The same with the list's total count (ISupportTotalCount; -1 answers the item count).
typedef HRESULT (*CountedPlainListMaker)(LONG totalCount, IList** list);

// Installs the maker (null removes it). Returns the one installed before.
PlainListMaker SetPlainListMaker(PlainListMaker maker);
CountedPlainListMaker SetCountedPlainListMaker(CountedPlainListMaker maker);

// A new empty list with one reference for the caller. E_POINTER for a null output; E_NOTIMPL,
// with the error information "Plain lists are not available.", while no maker is installed.
[[nodiscard]] HRESULT CreatePlainList(IList** list);
// A new empty list whose TotalCount answers `totalCount`; the same failures.
[[nodiscard]] HRESULT CreatePlainList(LONG totalCount, IList** list);

}  // namespace Global
