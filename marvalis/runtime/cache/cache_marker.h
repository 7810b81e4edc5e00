// The marker file that makes a folder sweepable. A sweep deletes whole folders below the cache
// folder, so it runs only in a folder that carries this file at its top. The module writes the
// marker itself into a cache folder that it chose (the CacheFolder default of the client
// configuration, or the folder the cache-folder rule picked); a CacheFolder that the user set
// by hand is swept only once the user has put a file of this name there.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace CacheManager {

inline constexpr WCHAR kMarkerFileName[] = u"Kx-Cache-Folder.tag";

// True when the cache folder setting is one the module makes itself: blank (the rule chooses
// now), the CacheFolder default for the module folder, or a choice of the rule ("%TEMP%\Kx_80",
// a drive root with "Kx_80", the module folder with "\Kx_80"). Letter case and a final
// backslash do not count.
bool IsModuleChosenCacheFolder(const CBstr& setting);

bool HasMarker(const CBstr& folder);

// Creates the marker in `folder`, which must exist. True when the marker is there afterwards.
[[nodiscard]] bool WriteMarker(const CBstr& folder);

// Before a sweep: writes the marker into an existing folder chosen by the module (`setting` is
// the cache folder setting the folder came from) and answers whether the folder carries it.
bool MaySweepFolder(const CBstr& setting, const CBstr& folder);

}  // namespace CacheManager
