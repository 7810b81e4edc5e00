// The fetch of one entity's fields from a table the server serves through its simple-key
// functions (the key-field stubs, the test folders).
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace Global {

// The fetch request record with TABLE_NAME added, sent as "GetSimpleKeyEntity"; the reply text in
// `reply`. false, with nothing sent, for a request that is not a field record (an empty request is
// an empty record). A failing call raises its _com_error.
[[nodiscard]] bool SendSimpleKeyFetch(const CBstr& request, const WCHAR* table, const CRemApiLinkXPtr& link,
                                      CBstr& reply);

}  // namespace Global
