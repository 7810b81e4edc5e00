// The local cache folder: the configured one, or one chosen where there is room for it.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The name of the cache folder below the chosen place.
inline constexpr WCHAR kCacheFolderName[] = u"Kx_80";
// The temporary folder is a candidate only when its path is shorter than this.
inline constexpr int kTempPathLimit = 70;

// The cache folder with environment variables expanded. A configured (not blank) setting is
// returned as it is, expanded. Otherwise one is chosen: "%TEMP%" when the temporary folder has
// room and a short path, else the first fixed drive with room, else the module folder when it
// has room; "\Kx_80" is added. With `store` the choice becomes the setting (in memory; the
// configuration file is never written).
// When no candidate has room, fails with HRESULT_FROM_WIN32(ERROR_DISK_FULL), logs why, and
// leaves the setting and `folder` as they were.
HRESULT GetCacheFolder(bool store, CBstr& folder);

// The text of that failure, for the callers that report it.
inline constexpr WCHAR kNoCacheFolderText[] =
    u"No folder for the local file cache: neither the temporary folder, a fixed drive nor the module folder has "
    u"more than 20 MB available.";

// After a registration: a configured cache folder whose volume has 20 MB or less available, or
// whose setting is longer than 31 characters, is cleared; a blank setting is then chosen anew
// with storing on. Reports nothing: a setting that cannot be chosen stays blank.
void RecheckCacheFolderAfterRegistration();

// ExpandEnvironmentStringsW with a buffer of 260 characters; the text unchanged when that fails.
CBstr ExpandEnvironment(const CBstr& text);

}  // namespace Global
