// The transport's settings store. Values live under "Software\Brindle\Corvana\<section>": read
// from HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE, an empty text counting as absent, with
// a default per value; written to HKEY_CURRENT_USER only. No function raises: a failed read
// gives the default (or false), a failed write false. Stateless and re-entrant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kx/registry.h"

inline constexpr char16_t kKxRegistryRoot[] = u"Software\\Brindle\\Corvana";

std::u16string ReadKxRegistryString(std::u16string_view section, std::u16string_view name,
                                    std::u16string_view defaultValue);
// True with the number when the value is a REG_DWORD of exactly 4 bytes (the machine's value is
// looked at only when the user's cannot be read at all).
[[nodiscard]] bool ReadKxRegistryDWord(std::u16string_view section, std::u16string_view name, DWORD& value);
// True with the bytes of a REG_BINARY value, or of a REG_SZ value's text (its UTF-8 bytes).
[[nodiscard]] bool ReadKxRegistryBinary(std::u16string_view section, std::u16string_view name,
                                        std::vector<uint8_t>& bytes);
// The raw read behind the two above: type and bytes from the user's key, else the machine's;
// false with type (DWORD)-1 when neither can be read (logged).
[[nodiscard]] bool TryReadDataFromBrindleReg(std::u16string_view section, std::u16string_view name, DWORD& type,
                                             std::vector<uint8_t>& bytes);

[[nodiscard]] bool RegReadData(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                               std::vector<uint8_t>& bytes, DWORD& type);
// The value as text: a string value's characters without its terminating zeros, other types'
// bytes taken as UTF-8 up to the first zero byte. A present empty value gives true and "".
[[nodiscard]] bool RegReadString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                                 std::u16string& text);

bool WriteKxRegistryString(std::u16string_view section, std::u16string_view name, std::u16string_view value);

// The maker's ini file "brindle.ini" in the Windows folder.
[[nodiscard]] bool ReadBrindleIni(std::u16string_view section, std::u16string_view name, std::u16string& value);
std::u16string ReadBrindleIniSetting(std::u16string_view section, std::u16string_view name,
                                     std::u16string_view defaultValue);
// The folder of the transport module, with a trailing backslash.
std::u16string GetModuleDir();
