// The password scrambler the connection applies to a user's password before it travels with the
// login, a password change and the other requests that carry one. Each UTF-8 byte of the password
// is added to a character of the shared scrambler key (kx/shared_keys.h) and written as a decimal
// number followed by "!", behind the prefix "OBFUSCATED". This keeps a password from being read at
// a glance; it is obfuscation, not protection: anyone with the key reads the password back.
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

inline constexpr const WCHAR* kObfuscatedPrefix = u"OBFUSCATED";

// Scrambles the first `length` UTF-16 units of `password` into `result`. A length of 0 empties the
// result (an empty password is not sent as the bare prefix). E_INVALIDARG for a negative length
// and E_POINTER for a null password of non-zero length; the result is then empty.
[[nodiscard]] HRESULT ObfuscatePassword(CBstr& result, const WCHAR* password, int length);

}  // namespace Global
