// The baseline of the benchmarks that load answers: an answer's records read with CFRec alone.
#pragma once

#include <cstddef>

#include "kx/windows.h"

namespace benchsupport {

// Reads every record of the text and every value of each, descending into values that are
// records themselves; answers a sum of the values' first characters so nothing is skipped, and
// counts the records read into `records`.
size_t ReadRecords(const WCHAR* text, int& records);

}  // namespace benchsupport
