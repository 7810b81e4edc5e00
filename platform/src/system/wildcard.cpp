#include "wildcard.h"

#include <vector>

#include "kx/text.h"

namespace kx::sys {
namespace {

// Dynamic programming over (pattern position, name position): linear in their product, so a
// pattern of many stars cannot make the match explode.
bool Match(std::u16string_view pattern, std::u16string_view name) {
  const size_t p_size = pattern.size(), n_size = name.size();
  // can[i][j]: pattern[i..] matches name[j..]
  std::vector<char> can((p_size + 1) * (n_size + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return can[i * (n_size + 1) + j]; };
  at(p_size, n_size) = 1;
  for (size_t i = p_size; i-- > 0;) {
    const char16_t p = pattern[i];
    for (size_t j = n_size + 1; j-- > 0;) {
      bool ok = false;
      if (p == u'*') {
        ok = at(i + 1, j) || (j < n_size && at(i, j + 1));
      } else if (p == u'?') {
        ok = j < n_size && at(i + 1, j + 1);
        // Before a dot or at the end, '?' may also match nothing.
        if (!ok && (i + 1 == p_size || pattern[i + 1] == u'.')) ok = at(i + 1, j);
      } else {
        ok = j < n_size && KxCharUpper(p) == KxCharUpper(name[j]) && at(i + 1, j + 1);
      }
      at(i, j) = ok;
    }
  }
  return at(0, 0);
}

}  // namespace

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  if (Match(pattern, name)) return true;
  const bool has_dot = name.find(u'.') != std::u16string_view::npos;
  // "name.*" also matches a name without a dot.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" && !has_dot)
    return Match(pattern.substr(0, pattern.size() - 2), name);
  // "name." matches only names without a dot.
  if (pattern.size() >= 2 && pattern.back() == u'.' && pattern[pattern.size() - 2] != u'.' && !has_dot)
    return Match(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

}  // namespace kx::sys
