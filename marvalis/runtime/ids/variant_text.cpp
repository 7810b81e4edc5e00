/*
 * Formats the number as a CBstr and converts that to a VARIANT.
 */
#include "runtime/ids/variant_text.h"

#include "runtime/strings/cbstr.h"

_variant_t IntToVariantText(LONG n) {
  CBstr text(static_cast<int>(n));
  return text.operator _variant_t();
}
