// The initialisation record a transport object is given by KxapiInit and KxapiInitEx: a field
// record with "Server" (the server address) and, for the record-and-replay mode, "UnitTest" and
// "FilePath". Item names are found without regard to letter case.
#pragma once

#include <string_view>

#include "support/kx_record.h"

// Reads the first record of the text (an empty text gives an empty record). A text that is not a
// field record raises EOleSysError (E_UNEXPECTED) with the reader's reason.
TKxRecord ReadInitRecord(std::u16string_view text);
