// The settings every client deliverable reads: the product's registry key
// "Software\Brindle\Corvana\<section>" (the current user's first, then the machine's, an empty
// value counting as absent in both), the maker's ini file "brindle.ini" in the Windows folder,
// the maker's folder under the common files, and the folder of the module that holds this code.
// Nothing here writes or raises: a missing key, value or file gives the default or false.
#pragma once

#include <string>
#include <string_view>

#include "kx/registry.h"

inline constexpr char16_t kProductKey[] = u"Software\\Brindle\\Corvana\\";
inline constexpr char16_t kMakerIniFile[] = u"brindle.ini";

// The value's text from the current user's key, else the machine's, else the default.
std::u16string ReadRegistrySetting(std::u16string_view section, std::u16string_view name,
                                   std::u16string_view defaultValue);
// True with the value when "brindle.ini" exists in the Windows folder and holds a non-empty one.
bool ReadIniSetting(std::u16string_view section, std::u16string_view name, std::u16string& value);
// True with the text when the key opens for KEY_QUERY_VALUE and the value exists (an empty name is
// the key's default value). Any type is read as UTF-16 text up to its first zero unit, never past
// its data; a value without data gives "".
bool RegReadString(HKEY root, std::u16string_view keyPath, std::u16string_view name, std::u16string& value);
// True with "<CommonFilesDir>\Brindle\" when the machine names a common-files folder that is not blank.
bool GetMakerCommonFilesDir(std::u16string& folder);
// The folder of the module that holds this code (a library, not the program that loaded it),
// ending in a backslash.
std::u16string GetModuleDir();
