// Helpers on a list of HTTP header lines ("Name: value"). A line belongs to a header when it
// starts with the header's name (any case) followed by optional blanks and ":", so that a name
// never matches a longer one ("Cookie" is not "Cookie2").
#pragma once

#include <string>
#include <string_view>
#include <vector>

using THeaderList = std::vector<std::u16string>;

// Replaces the header's first line by "name: value", or appends it. Neither text may view into
// the list.
void SetHeader(THeaderList& list, std::u16string_view name, std::u16string_view value);
// Removes the header's first line.
void RemoveHeader(THeaderList& list, std::u16string_view name);
// The text after the first ":" of the header's first line, trimmed; empty when absent.
std::u16string HeaderValue(const THeaderList& list, std::u16string_view name);
