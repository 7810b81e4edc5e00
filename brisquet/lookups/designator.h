// Test-instance designators: a VARIANT array of two texts (test id, instance; bounds 0 and 1), or a
// text "<test id>~<instance>".
#pragma once

#include <cstdint>
#include <string_view>

#include "kx/comutil.h"

_variant_t MakeDesignator(std::u16string_view testId, std::u16string_view instance);
// The number before (or after) the first "~"; -1 for an empty or null designator, a text without
// "~" or a part that is no number.
int32_t DesignatorTestId(const _variant_t& designator);
int32_t DesignatorInstance(const _variant_t& designator);
