// Keys that the object model and the transport must agree on, defined once so that both
// libraries include the same value without sharing code.
#pragma once

// The key of the stored-password scrambler: exactly 20 printable single-byte characters. The
// object model combines it with a password before login; the transport with the passwords it
// keeps in the registry. This is obfuscation that keeps a password from being read at a glance,
// not protection: anyone with this source or the binaries can reverse it.
inline constexpr char kStoredPasswordScramblerKey[] = "Kx7#pQ2!vL9@wR4$tZ6%";
static_assert(sizeof(kStoredPasswordScramblerKey) == 21, "the scrambler key has 20 characters");
