// The group-list record of a changes text: the names of a list of user groups as one field record
// whose items are named by their 1-based position ("1", "2", ...), in list order.
#pragma once

#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The record text of the groups' names; the text of an empty record for an empty list; the empty
// text when the list is null or an item cannot be read or is no group.
CBstr GroupListToRecord(IList* groups);

}  // namespace Global
