// The password of a login record. The client scrambles it with the shared stored-password key:
// "OBFUSCATED", then for each UTF-8 byte of the password the decimal value of byte + key
// character (the key repeats every 20 bytes) and "!". Clients that were told not to scramble
// send the password as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kxsample {

// The password's UTF-8 bytes; nullopt for a scrambled text that is malformed (a number missing,
// not decimal, without its "!", or one that does not give a byte with its key character).
std::optional<std::string> ReadLoginPassword(std::string_view text);

}  // namespace kxsample
