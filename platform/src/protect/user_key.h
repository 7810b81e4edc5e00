// The current user's data-protection key, kept in a file under the platform root.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kx/types.h"

namespace kx::protect {

using Key = std::array<uint8_t, 32>;

std::string KeyPath();

// Reads the key, creating it first when `create` is set and there is none. 0 on success, else
// the Windows error: ERROR_FILE_NOT_FOUND (none and not created), ERROR_ACCESS_DENIED (not the
// user's own file, or readable or writable by others), ERROR_INVALID_DATA (not a regular file of
// the key's size), ERROR_CANTWRITE / ERROR_CANTREAD.
DWORD LoadUserKey(bool create, Key& key);

}  // namespace kx::protect
