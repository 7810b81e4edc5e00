// Every record of a text that holds several, as lists of (name, value) pairs.
#pragma once

#include <vector>

#include "runtime/ids/cbstr_pair.h"
#include "runtime/records/cfrec.h"

// Reads the records of an opened record text in their order and appends each one's items to
// out. Stops silently at the end or at a malformed record; the records read before it stay.
void ReadAllRecords(CFRec& record, std::vector<CBstrPairList>& out);
