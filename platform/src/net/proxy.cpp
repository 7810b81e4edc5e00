#include "proxy.h"

#include <vector>

#include "kx/codepage.h"
#include "kx/text.h"
#include "kx/winhttp.h"

namespace kxnet {
namespace {

std::vector<std::u16string_view> SplitList(std::u16string_view list) {
  std::vector<std::u16string_view> entries;
  size_t start = 0;
  // The loop goes one step past the end so that the last entry is closed by the same branch. Empty
  // entries vanish: "a;; b" gives "a" and "b". The views point into the list's text, which must
  // outlive them.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == u';' || list[i] == u' ' || list[i] == u'\t' || list[i] == u',') {
      if (i > start) entries.push_back(list.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (KxCharLower(a[i]) != KxCharLower(b[i])) return false;
  return true;
}

// '*' matches any run of characters; everything else matches without regard to case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  // After a mismatch the last star takes one more character: "*ab" on "aab" fails at the second
  // 'a', goes back with `mark` at 1 and then matches.
  size_t p = 0, t = 0, star = std::u16string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && KxCharLower(pattern[p]) == KxCharLower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsProxyBypassed(std::u16string_view bypass_list, std::u16string_view host) {
  for (std::u16string_view entry : SplitList(bypass_list)) {
    if (EqualsNoCase(entry, u"<local>")) {
      if (host.find(u'.') == std::u16string_view::npos) return true;
      continue;
    }
    // "http://host" entries name the host only.
    size_t scheme = entry.find(u"://");
    if (scheme != std::u16string_view::npos) entry = entry.substr(scheme + 3);
    if (WildcardMatch(entry, host)) return true;
  }
  return false;
}

std::string ChooseProxy(const ProxySetting& setting, std::u16string_view host, bool secure) {
  if (setting.access_type != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {};
  if (IsProxyBypassed(setting.bypass, host)) return {};
  std::u16string_view chosen;
  std::u16string_view general;
  for (std::u16string_view entry : SplitList(setting.list)) {
    size_t equals = entry.find(u'=');
    if (equals == std::u16string_view::npos) {
      if (general.empty()) general = entry;
      continue;
    }
    std::u16string_view scheme = entry.substr(0, equals);
    // A scheme entry wins over a general one wherever it stands: "p1;https=p2" gives p2 for a
    // secure request and p1 for a plain one.
    if (EqualsNoCase(scheme, secure ? u"https" : u"http") && chosen.empty()) chosen = entry.substr(equals + 1);
  }
  if (chosen.empty()) chosen = general;
  if (chosen.empty()) return {};
  size_t scheme = chosen.find(u"://");
  if (scheme != std::u16string_view::npos) chosen = chosen.substr(scheme + 3);
  while (!chosen.empty() && chosen.back() == u'/') chosen.remove_suffix(1);
  if (chosen.empty()) return {};
  std::string url = "http://" + KxToUtf8(chosen);
  // A bare host gets the default port of a proxy (80), as the designed platform assumes.
  size_t colon = url.rfind(':');
  size_t bracket = url.rfind(']');
  if (colon == 4 || (bracket != std::string::npos && colon < bracket)) url += ":80";
  return url;
}

}  // namespace kxnet
