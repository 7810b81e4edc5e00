// The path modes of the test and run exports: PathMode 2 asks for the client folder while the
// LAN-only mode is off; every other value (1 included) for the path the server gives.
#pragma once

#include <cstdint>
#include <string_view>

// PathMode 2 with the LAN-only mode off.
bool ClientFolderMode(int32_t pathMode);
// The LAN-only mode on with the folder mappings active: server paths are mapped to client paths.
bool MapsServerPaths();
// Makes, with every missing parent, the folder that contains `path` (the path without a trailing
// backslash, cut after its last backslash); failures are not reported.
void CreateContainingFolder(std::u16string_view path);
