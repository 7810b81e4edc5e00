// The scrambling of passwords the transport keeps in the registry ("ProxyAuthPswrd",
// "IISAuthPswrd"), with the key the object model's scrambler uses (kx/shared_keys.h). It is
// obfuscation, not protection. The password's UTF-8 bytes are combined with the key, modulo
// 256: the byte at 1-based position p, for p = 1 .. L-1, with key character p mod 20 (none when
// that is 0); the last byte is never changed. The scrambled bytes travel as a text of one
// character per byte (U+0000 .. U+00FF). An empty password stays empty.
#pragma once

#include <string>
#include <string_view>

std::u16string ScrambleStoredPassword(std::u16string_view password);
// A text holding a character above U+00FF cannot be a scrambled password and comes back as it is.
std::u16string UnscrambleStoredPassword(std::u16string_view scrambled);
