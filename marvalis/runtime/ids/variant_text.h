// Numbers as VARIANT texts.
#pragma once

#include "kx/comutil.h"

// A VT_BSTR VARIANT holding the decimal text of n.
_variant_t IntToVariantText(LONG n);
