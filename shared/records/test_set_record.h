// A test-set argument of the flat API, given as a plain name or as a field record.
#pragma once

#include <string>
#include <string_view>

#include "kx/comutil.h"

// Name := the text and the designator empty; then, when the text (read with length-prefixed
// values) holds a first record, name := its "test_set" (empty when missing) and designator := its
// "testcycle_id" as a string. A text that is no record leaves the first values; never raises.
void ParseTestSetRecord(std::u16string_view text, std::u16string& name, _variant_t& designator);
