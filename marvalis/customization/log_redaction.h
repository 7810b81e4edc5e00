// The users section's texts as they may go to the object model's log: a password or directory
// credential item keeps its name and shows "***" as its value. The log writer has no redaction
// step of its own, so whatever carries such an item is passed through here first.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// True for an item whose value is a secret: a name of the one list of secret names
// (kx/log_secret_names.h), such as US_PASSWORD, US_DOM_AUTH and PASSWORD, in any case.
bool IsSecretItemName(const WCHAR* name);

// The field records of text with the value of every secret item replaced by "***". A text that
// cannot be read as records is replaced by "***" as a whole: nothing unread reaches the log.
CBstr RedactSecretItems(const WCHAR* text);

}  // namespace Global
