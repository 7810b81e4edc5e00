// Reading of ini files for the transport's settings: "[section]" lines and "key=value" lines;
// section and key names match without regard to case; blanks around names and values are
// dropped; lines starting with ";" are comments. The first match wins.
#pragma once

#include <string>
#include <string_view>

// The file's text (UTF-8, a byte-order mark skipped); false when it cannot be read or is larger
// than 1 MiB.
[[nodiscard]] bool ReadIniFileText(const std::u16string& path, std::u16string& text);
[[nodiscard]] bool IniValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                            std::u16string& value);
