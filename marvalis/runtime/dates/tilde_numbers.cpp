/*
 * Reads each part's leading number and then jumps behind the next "~", so other characters are
 * skipped: "5x~~7" gives 5, -1 and 7.
 */
#include "runtime/dates/tilde_numbers.h"

#include "kx/text.h"

namespace Global {

void ParseTildeNumbers(const WCHAR* text, LONG& a, LONG& b, LONG& c) {
  a = b = c = -1;
  if (!text) return;
  LONG* parts[] = {&a, &b, &c};
  const WCHAR* p = text;
  for (LONG* part : parts) {
    char16_t* end = nullptr;
    LONG value = wcstol(p, &end, 10);
    if (end != p) *part = value;  // a part without digits counts as missing
    const WCHAR* tilde = wcschr(p, u'~');
    if (!tilde) return;
    p = tilde + 1;
  }
}

}  // namespace Global
