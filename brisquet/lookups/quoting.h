// Values written into filter conditions and SQL texts, so that a value can never add a condition.
#pragma once

#include <string>
#include <string_view>

// A name as a filter condition between `quote` characters: as written, unless it holds the quote
// character or a backslash; then in the filter's escaped double-quoted form (a backslash before
// every backslash and double quote).
std::u16string FilterValueQuoted(std::u16string_view text, char16_t quote);
// A text as an SQL literal: between single quotes, each single quote doubled.
std::u16string SqlText(std::u16string_view value);
// An SQL identifier: letters, digits and "_" only, else a failure naming it.
std::u16string SqlIdentifier(std::u16string_view name);
