// Lists of "name=value" entries, as the session caches keep them: names compared without regard to
// case, the first entry of a name wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/string_list.h"

// A number in decimal, as the entries and the queries write keys and ids.
std::u16string NumberText(int32_t number);

// The index of the first entry named `name`, or npos.
size_t IndexOfName(const StringList& list, std::u16string_view name);
// The name and the value of an entry (the whole entry is the name when it holds no "=").
std::u16string NameOfEntry(std::u16string_view entry);
std::u16string ValueOfEntry(std::u16string_view entry);
// The value of the first entry named `name`, or nothing.
std::optional<std::u16string> ValueOfName(const StringList& list, std::u16string_view name);
// Replaces the value of the first entry named `name`, or adds the entry.
void SetValueOfName(StringList& list, std::u16string_view name, std::u16string_view value);
