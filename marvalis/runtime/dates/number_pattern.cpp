/*
 * Walks pattern and text side by side, stores a number at each "%d" and stops at the first
 * mismatch with the count reached so far.
 */
#include "runtime/dates/number_pattern.h"

#include "kx/text.h"

namespace Global {

int ScanNumbers(const WCHAR* text, const WCHAR* pattern, LONG* values, int max) {
  if (!text || !pattern || !values) return 0;
  int count = 0;
  const WCHAR* t = text;
  for (const WCHAR* p = pattern; *p; ++p) {
    if (p[0] == u'%' && p[1] == u'd') {
      if (count >= max) return count;
      char16_t* end = nullptr;
      LONG value = wcstol(t, &end, 10);
      if (end == t) return count;  // no digits
      values[count++] = value;
      // Matching resumes behind the digits: in "2024-05" the first "%d" takes 2024 and leaves "-"
      // for the pattern.
      t = end;
      ++p;
      continue;
    }
    if (iswspace(*p)) {
      while (iswspace(*t)) ++t;
      continue;
    }
    if (*t != *p) return count;
    ++t;
  }
  return count;
}

}  // namespace Global
