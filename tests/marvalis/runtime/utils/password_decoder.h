// Reads a scrambled login password back, as the server does: each number minus its key
// character gives one UTF-8 byte of the password.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The UTF-8 bytes behind an "OBFUSCATED" text, or nothing when the text is not one (no prefix,
// a number without its "!", a number that leaves no byte 0..255).
std::optional<std::string> DecodeObfuscatedPassword(const std::u16string& text);

// The decimal numbers of an "OBFUSCATED" text in order (empty when the text has no prefix).
std::vector<unsigned> ObfuscatedNumbers(const std::u16string& text);
