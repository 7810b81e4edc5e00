// Merging two field-record texts.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Every attribute of the first record, with the value of the second record's attribute of the
// same name (ignoring case) where it has one, then the second record's remaining attributes; the
// merged record's text. The value "$$$" marks a taken attribute, so a second-record attribute
// whose own value is "$$$" is dropped. A text that holds no record contributes nothing.
CBstr MergeRecordTexts(const WCHAR* first, const WCHAR* second);

}  // namespace Global
