// The one check of the cookie texts that callers hand over ("name=value; name=value"): the
// transport's cookie stores read them with it, and the object model's connection, which keeps a
// caller's cookie until a transport exists, tells with it whether the stores will drop a piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A cookie longer than this (name and value) is refused, as browsers do.
inline constexpr size_t kKxMaxCookiePairLength = 4096;

// The text without the blanks (space, TAB to CR) at both ends.
std::u16string_view KxTrimCookieBlanks(std::u16string_view text);
// The pieces of a cookie text cut at every ";", each trimmed; empty pieces are dropped.
std::vector<std::u16string_view> KxCookiePieces(std::u16string_view text);
// Whether the text holds a control character other than TAB (CR or LF would let a cookie write its
// own header lines).
bool KxCookieTextHasControlCharacter(std::u16string_view text);
// A piece "name=value" with both parts trimmed. False for a piece without "=", with a name that is
// not a token (empty, or holding a control character, a blank, a separator or a character outside
// ASCII), with a control character other than TAB in the value, or longer than
// kKxMaxCookiePairLength.
bool KxParseCookiePair(std::u16string_view piece, std::u16string& name, std::u16string& value);
// Whether a cookie text holds a piece that KxParseCookiePair refuses, which the stores drop.
bool KxCookieTextDropsAPiece(std::u16string_view text);
