// How a lock request and a lock answer name an entity: the key is the number of the id when its
// text is an extensible id ("DOMAIN:d~PROJECT:p~TYPE:t~ID:n"), else the id's own text; the lock
// answer's item is table + "_" + key (BUG_12), the key request the record {TYPE = table, KEY = key}.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// False (key empty) when the id has no text.
[[nodiscard]] bool LockKeyText(const VARIANT& id, CBstr& key);
// The key request of unlock and refresh; false when the id has no text.
[[nodiscard]] bool LockKeyRequest(const CBstr& table, const VARIANT& id, CBstr& request);

}  // namespace Global
