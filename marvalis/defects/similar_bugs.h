// The lists of defects similar to a text or to a defect: a factory list of the defects' table over
// the ids of the server's answer, with each one's similarity ratio.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace Global {

// The ratio argument of the similarity searches: omitted (VT_ERROR or VT_EMPTY) is 0; a value that
// is no number, or a number outside 0 to 100, gives E_INVALIDARG.
[[nodiscard]] HRESULT SimilarityRatioOf(const VARIANT& given, LONG* ratio);

// A new factory list on the link over `table` and `filter`. A non-empty reply makes the list the
// factory's and fills it from the reply's records (BG_BUG_ID and the optional Ratio; a record
// without BG_BUG_ID fails with 1011 "Invalid key value."); an empty reply leaves an empty list
// without factory. E_POINTER for a null out.
[[nodiscard]] HRESULT MakeSimilarBugsList(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& filter,
                                          IBaseFactory* factory, const CBstr& reply, IList** list);

}  // namespace Global
