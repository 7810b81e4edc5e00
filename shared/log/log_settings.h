// What the client units' loggers share: their settings in a section of the product's registry key,
// the name of the folder that holds the module, and the two time texts of their lines and files.
// Each logger decides for itself what a folder must be (existing, writable) to log into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

struct LogSettings {
  std::u16string mask;    // "MASK", default "None"
  std::u16string folder;  // "PATH", default "c:\tmp\", always ending in a backslash
  int32_t maxLines;       // "MAX LINES", default 10000; not an integer gives 10000, below 100 gives 100
};

// The settings of one section ("WEB_CLNT_DEBUG", "KX_CLNT_DEBUG") through ReadRegistrySetting.
LogSettings ReadLogSettings(std::u16string_view section);

// The name of the folder that holds this module (the last part of GetModuleDir).
std::u16string GetModuleFolderName();

// "DD.MM.YY-HH:MM:SS", the time part of a line's stamp.
std::u16string LogLineTime(const SYSTEMTIME& time);
// "DDMM_HHMMSS", the time part of a file's name.
std::u16string LogFileTime(const SYSTEMTIME& time);
