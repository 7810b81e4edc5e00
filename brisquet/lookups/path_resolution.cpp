/*
 * Translates paths between a server and its clients by replacing a leading folder prefix. The
 * mappings are read from server parameters into a sorted list of "server=client" entries, which
 * both directions search from the back, so the last matching entry wins. Loading replaces the
 * whole list, and neither translation looks at the active flag; that is left to the callers. The
 * text helpers at the end strip markers and need no mappings.
 */
#include "lookups/path_resolution.h"

#include <algorithm>

#include "frame/caller_buffer.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "kx/codepage.h"
#include "kx/text.h"
#include "log/api_call_log.h"
#include "lookups/name_value_list.h"
#include "lookups/session_objects.h"

namespace {

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& ch : lower) ch = static_cast<char16_t>(towlower(ch));
  return lower;
}

// "<server>=<client>" of one FOLDER_MAPPING value.
std::u16string MappingEntry(std::u16string_view value) {
  // "/u01/tests->X:\tests" becomes "/u01/tests=X:\tests". The arrow is looked for first because
  // its "-" would also match the single-dash form below.
  const size_t arrow = value.find(u"->");
  if (arrow != std::u16string_view::npos) {
    return std::u16string(value.substr(0, arrow)) + u"=" + std::u16string(value.substr(arrow + 2));
  }
  const size_t dash = value.find(u'-');
  if (dash == std::u16string_view::npos) return std::u16string(value) + u"=";
  // In "/a-|X:" the dash is at 2 and the client part starts at 4, giving "/a=X:". The minimum
  // keeps a value ending in the dash, such as "/a-", from making substr throw; its client part is
  // empty.
  const size_t client = std::min(value.size(), dash + 2);
  return std::u16string(value.substr(0, dash)) + u"=" + std::u16string(value.substr(client));
}

}  // namespace

bool CPathResolution::IsUnixServer(IDispatch* connection) {
  active_ = LateText(LateGet(connection, u"KxParams", {LateArg(u"UNIX_SERVER")})) == u"Y";
  return active_;
}

void CPathResolution::LoadFolderMappings(IDispatch* connection) {
  ApiCall::TKxLoger& log = ApiCallLog();
  log.LogStart(u"get_paths_from_server");
  StringList mappings;
  for (int n = 0;; ++n) {
    const std::u16string name = u"FOLDER_MAPPING_" + NumberText(n);
    const std::u16string value = LateText(LateGet(connection, u"KxParams", {LateArg(name)}));
    // A gap ends the reading: with parameters 0 and 2 set but 1 empty, only 0 is loaded.
    if (value.empty()) break;
    mappings.push_back(MappingEntry(value));
  }
  // This order decides which of several matching prefixes wins. Entries that differ only in case
  // keep the order of their numbers.
  std::stable_sort(mappings.begin(), mappings.end(),
                   [](const std::u16string& a, const std::u16string& b) { return Lower(a) < Lower(b); });
  // Replaced only after the reading has succeeded, so an exception keeps the former mappings.
  mappings_ = std::move(mappings);
  log.LogEnd(u"get_paths_from_server");
}

std::u16string CPathResolution::ToClientPath(std::u16string_view path) const {
  for (auto entry = mappings_.rbegin(); entry != mappings_.rend(); ++entry) {
    const std::u16string server = NameOfEntry(*entry);
    if (!StartsWith(path, server)) continue;
    // With "/u01/tests=X:\tests", the path "/u01/tests/a/b" becomes "X:\tests/a/b" and, after the
    // replacement, "X:\tests\a\b".
    std::u16string result = ValueOfEntry(*entry) + std::u16string(path.substr(server.size()));
    std::replace(result.begin(), result.end(), u'/', u'\\');
    // The result is empty when the client prefix is empty and the path is just the server prefix;
    // the original path is then kept.
    return result.empty() ? std::u16string(path) : result;
  }
  return std::u16string(path);
}

std::u16string CPathResolution::ToServerPath(std::u16string_view path) const {
  for (auto entry = mappings_.rbegin(); entry != mappings_.rend(); ++entry) {
    const std::u16string client = ValueOfEntry(*entry);
    // An empty client prefix would begin every path, so such entries are skipped.
    if (client.empty() || !StartsWith(path, client)) continue;
    return NameOfEntry(*entry) + std::u16string(path.substr(client.size()));
  }
  return std::u16string(path);
}

CPathResolution* PathResolution() { return Session().pathResolution.get(); }

void ToClientPathBuffer(const char* characters, int32_t count, int32_t* length, char* buffer) {
  // A null pointer or a count of zero or less is taken as an empty path.
  const std::string bytes = characters && count > 0 ? std::string(characters, static_cast<size_t>(count)) : "";
  std::u16string path = KxFromUtf8(bytes);
  if (CPathResolution* resolution = PathResolution()) path = resolution->ToClientPath(path);
  if (!length) return;
  const std::string text = KxToUtf8(path);
  // Read before WriteSizedBuffer, which gets the pointer to the length. One byte of the room is
  // kept for the terminator.
  const int32_t room = *length;
  WriteSizedBuffer(buffer, length, path);
  // The length tells what was written, not the whole text.
  const size_t written = room > 0 ? Utf8CutLength(text, static_cast<size_t>(room - 1)) : 0;
  *length = static_cast<int32_t>(written) + 1;
}

std::u16string StripExpMarker(std::u16string_view text) {
  static constexpr std::u16string_view kMarker = u"<[EXP]>";
  std::u16string upper(text);
  // Upper-cased unit by unit, so positions match the original and the cut can be made there: in
  // "a<[exp]>" the marker is at 1, 1 + 7 is the size 8, and "a" remains.
  for (char16_t& ch : upper) ch = static_cast<char16_t>(towupper(ch));
  const size_t at = upper.find(kMarker);
  if (at != std::u16string::npos && at + kMarker.size() == upper.size()) {
    return std::u16string(text.substr(0, text.size() - kMarker.size()));
  }
  return std::u16string(text);
}

std::u16string StripRepositoryPrefix(std::u16string_view path) {
  const std::u16string lower = Lower(path);
  // The forms with a backslash come first, since "[kx]" alone would turn "[kx]\a" into "\a". The
  // prefixes must be lower case to match the lowered copy, and only one is removed.
  for (std::u16string_view prefix : {u"[kx]\\", u"[kx]", u"[zn]\\", u"[zn]"}) {
    if (StartsWith(lower, prefix)) return std::u16string(path.substr(prefix.size()));
  }
  return std::u16string(path);
}
