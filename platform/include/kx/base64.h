// The one Base64 coder (RFC 4648 alphabet, "=" padding) of the process. Encoded texts are cut into
// lines of 76 characters joined by a separator the caller names: the transport's field records
// use u"\n", stored bitmaps u"\r\n"; an empty separator gives one line (HTTP header values, cookies).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kx/types.h"

inline constexpr size_t kKxBase64LineLength = 76;

std::u16string KxBase64Encode(const BYTE* bytes, size_t count, std::u16string_view lineSeparator);

enum class KxBase64Status { Ok, InvalidCharacter, InvalidLength };

// Decodes text written with the same separator: the separator is skipped exactly where a line of
// 76 characters ends, anything else that is no Base64 character is an error. On an error `bytes`
// is left empty.
KxBase64Status KxBase64Decode(std::u16string_view text, std::u16string_view lineSeparator, std::vector<BYTE>& bytes);
