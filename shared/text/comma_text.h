// Comma text, as string lists read and write it: entries separated by commas; an entry in double
// quotes may hold commas, blanks and doubled quotes; outside quotes a blank (or any character up
// to the blank) also ends an entry and is skipped.
#pragma once

#include <string>
#include <string_view>

#include "text/string_list.h"

// The entries of a comma text, in order.
StringList SplitCommaText(std::u16string_view text);
// The entries joined: an entry holding a blank, a control character, a comma or a quote is quoted
// (its quotes doubled); a single empty entry gives "\"\"".
std::u16string JoinCommaText(const StringList& entries);
