/*
 * Matches names against filter patterns and compares patterns with each other. The matcher reads
 * the pattern one character at a time and keeps just two rows of its table, the finished one and
 * the one being filled, which swap roles after each character. The compatibility check looks at no
 * name: it asks the all-files test about both patterns first and compares their wildcard stretches
 * after that.
 */
#include "runtime/auxiliary/filter_wildcard.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "kx/text.h"

namespace NAuxiliary {
namespace {

// "a*b?c" gives "*b?"; a pattern without wildcards gives an empty stretch.
std::u16string_view WildcardStretch(std::u16string_view pattern) {
  const size_t first = pattern.find_first_of(u"*?");
  if (first == std::u16string_view::npos) return {};
  const size_t last = pattern.find_last_of(u"*?");
  return pattern.substr(first, last - first + 1);
}

}  // namespace

bool MatchesFilterPattern(const WCHAR* pattern_text, const WCHAR* name_text) {
  const std::u16string_view pattern(pattern_text ? pattern_text : u"");
  const std::u16string_view name(name_text ? name_text : u"");
  // reach[j]: the pattern read so far can match the first j characters of the name. One row per
  // pattern character keeps the cost at pattern length times name length, whatever the stars.
  std::vector<char> reach(name.size() + 1, 0), next(name.size() + 1, 0);
  // Before any pattern character is read, only the empty beginning of the name is matched, so an
  // empty pattern takes only an empty name.
  reach[0] = 1;
  for (const WCHAR p : pattern) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j <= name.size(); ++j) {
      if (p == u'*') {
        // The star takes nothing (reach[j]) or one more character (next[j - 1]). The second case
        // reads the row being filled, so j must run upwards.
        next[j] = reach[j] || (j > 0 && next[j - 1]);
      } else if (p == u'?') {
        next[j] = reach[j] || (j > 0 && reach[j - 1]);
      } else {
        next[j] = j > 0 && reach[j - 1] && KxCharUpper(p) == KxCharUpper(name[j - 1]);
      }
    }
    reach.swap(next);
  }
  return reach[name.size()] != 0;
}

bool IsAllFilesPattern(const WCHAR* pattern) {
  if (!pattern || pattern[0] != u'*') return false;
  int dots = 0;
  for (const WCHAR* c = pattern + 1; *c; ++c) {
    if (*c == u'.') {
      ++dots;
    } else if (*c == u'*') {
      // The dot count restarts at each star: "*.*.*" passes, "*..*" fails at its second star.
      if (dots >= 2) return false;
      dots = 0;
    } else {
      return false;
    }
  }
  return true;
}

bool AreWildcardsCompatible(const WCHAR* one, const WCHAR* other) {
  if (IsAllFilesPattern(one) && IsAllFilesPattern(other)) return true;
  const std::u16string_view a = WildcardStretch(one ? one : u"");
  const std::u16string_view b = WildcardStretch(other ? other : u"");
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  return true;
}

}  // namespace NAuxiliary
