// Picking named fields out of a field-record text.
#pragma once

#include "runtime/strings/cbstr.h"

namespace Global {

// The record text of the named fields (comma-separated names) of each record of the text, one
// record out per record in, in the order of the names; a name a record lacks is left out.
CBstr ExtractFields(const CBstr& names, const CBstr& recordText);

}  // namespace Global
