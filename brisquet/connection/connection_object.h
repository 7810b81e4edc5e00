// Creating the connection object and the helpers of the connection exports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

// Puts a connection object in the current connection unless one is there: the classes of the table
// in order ("Zelhost" of "?brisquetdllcnfg?" names a machine for attempts 1 and 2; "Enable" = "1"
// of "?zel_surrogateprocess?" asks attempt 1 as a local server alone), setting the version number.
// 0 with `message` holding the texts of the attempts that failed before; 1 when none could be made,
// with the three translated sentences as the message.
int32_t CreateConnectionObject(std::u16string_view server, std::u16string& message);

// On a code page of one byte a character, every backslash becomes a slash; on a multi-byte code
// page (this platform's UTF-8) the name is unchanged.
std::u16string NormalizeServerName(std::u16string_view server);
// The same for a code page of `maxCharSize` bytes a character at most.
std::u16string NormalizeServerName(std::u16string_view server, UINT maxCharSize);

// The password argument of every call that connects a connection object to a project: this system's
// servers take the stored password as it is.
std::u16string BuildPasswordArgument();

// The LAN-only mode for the host program whose executable is `hostFile` (without folder).
int32_t DecideLanOnlyMode(std::u16string_view hostFile);
// The same for this process's executable.
int32_t DecideLanOnlyMode();
