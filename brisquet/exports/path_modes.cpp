/*
 * Decides how paths are given and makes parent folders. The two modes exclude each other: one
 * needs DecideLanOnlyMode to give 1, the other any other value.
 */
#include "exports/path_modes.h"

#include <string>

#include "connection/connection_object.h"
#include "files/file_methods.h"
#include "lookups/path_resolution.h"

bool ClientFolderMode(int32_t pathMode) { return pathMode == 2 && DecideLanOnlyMode() != 1; }

bool MapsServerPaths() {
  const CPathResolution* resolution = PathResolution();
  return DecideLanOnlyMode() == 1 && resolution && resolution->IsPathResolutionActive();
}

void CreateContainingFolder(std::u16string_view path) {
  const std::u16string folder = RemoveBackslash(path);
  // "C:\Runs\41\" comes here as "C:\Runs\41" and is cut to "C:\Runs\", so folder 41 itself is not
  // made.
  const size_t last = folder.rfind(u'\\');
  if (last != std::u16string::npos) ForceDirectories(folder.substr(0, last + 1));
}
