// Drive letters and network shares. Kinds of GetDriveKind: 0 UNC path ("\\" at the start), 5 no
// ":" as second character, else by the drive type of "<letter>:\": 3 removable, 2 fixed,
// 1 network, 4 any other (an empty path too).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "text/string_list.h"

enum DriveKind : int {
  kDriveUnc = 0,
  kDriveNetwork = 1,
  kDriveFixed = 2,
  kDriveRemovable = 3,
  kDriveOther = 4,
  kDriveNone = 5
};

int GetDriveKind(std::u16string_view path);
// The share (\\server\share) connected to the letter, in the letter's case; "" when none.
std::u16string GetRemoteName(char16_t letter);
// Appends "<letter>:,<share>" for every letter a to z that is a network drive.
void ListMappedDrives(StringList& list);
// The path with its network drive letter replaced by the share, when that share exists as a
// folder; else the path unchanged.
std::u16string MappedPathToUNC(std::u16string_view path);
// A UNC path with its \\server\share prefix replaced by the letter of a drive mapped to it,
// mapping a free letter first when none is; else the path unchanged.
std::u16string UNCToMappedPath(std::u16string_view path);
// The drive ("X:\") and share of a path by its kind (see the source); for a UNC path the first
// free letter is connected to the shortest prefix that connects. Shows the wait cursor meanwhile.
void MapNetworkDrive(std::u16string_view path, std::u16string& drive, std::u16string& share);
// The first letter from d to z whose root folder does not exist; 0 when none is free.
char16_t FindFreeDriveLetter();

// Shows (true) or ends (false) the wait cursor; set by the UI library, none by default.
using WaitCursorHook = std::function<void(bool wait)>;
WaitCursorHook SetWaitCursorHook(WaitCursorHook hook);
