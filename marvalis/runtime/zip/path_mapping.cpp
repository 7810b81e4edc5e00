/*
 * Works out the names under which files are stored from pairs of client and server filters.
 * BuildPathMappings measures the fixed head and tail of the patterns once; ApplyPathMapping then
 * picks the pair by the item's filter index and cuts and joins the name by those lengths. The
 * server filters are read again for each item through the stored pointer, so that list must not
 * change in between.
 */
#include "runtime/zip/path_mapping.h"

#include <algorithm>
#include <cerrno>

#include "runtime/auxiliary/file_explore.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace {

constexpr char16_t kWildcards[] = u"*?";

// For "a*.txt" the head is 1 character long and the tail, counted by SuffixLength, 4; text between
// two wildcards counts for neither.
int PrefixLength(const std::u16string& pattern) {
  const size_t first = pattern.find_first_of(kWildcards);
  return static_cast<int>(first == std::u16string::npos ? pattern.size() : first);
}

int SuffixLength(const std::u16string& pattern) {
  const size_t last = pattern.find_last_of(kWildcards);
  return static_cast<int>(last == std::u16string::npos ? pattern.size() : pattern.size() - last - 1);
}

bool IsPattern(const NAuxiliary::IFileExploreFilter& filter) {
  return (filter.GetFlags() & NAuxiliary::FILTER_WILDCARD) != 0;
}

// At most `count` characters from the start or the end of text (a negative count gives none).
std::u16string Head(const std::u16string& text, int count) {
  return text.substr(0, static_cast<size_t>(std::clamp(count, 0, static_cast<int>(text.size()))));
}
std::u16string Tail(const std::u16string& text, int count) {
  const size_t length = static_cast<size_t>(std::clamp(count, 0, static_cast<int>(text.size())));
  return text.substr(text.size() - length);
}

}  // namespace

PathMappingList& BuildPathMappings(const NAuxiliary::IFileExploreFilterList& client_filters, PathMappingList& list,
                                   const NAuxiliary::IFileExploreFilterList& server_filters) {
  list.client_filters = &client_filters;
  list.server_filters = &server_filters;
  list.mappings.assign(client_filters.Count(), PathMapping{});
  for (size_t index = 0; index < list.mappings.size(); ++index) {
    const NAuxiliary::IFileExploreFilter& client = client_filters.Item(index);
    const NAuxiliary::IFileExploreFilter& server = server_filters.Item(index);
    // The entry stays at its defaults with mapped false, and ApplyPathMapping falls back to the
    // server's pattern text or the item's own name.
    if (!IsPattern(client) || !IsPattern(server) || client.GetPattern() == server.GetPattern()) continue;
    PathMapping& mapping = list.mappings[index];
    mapping.client_prefix_length = PrefixLength(client.GetPattern());
    mapping.server_prefix_length = PrefixLength(server.GetPattern());
    mapping.client_suffix_length = SuffixLength(client.GetPattern());
    mapping.server_suffix_length = SuffixLength(server.GetPattern());
    mapping.mapped = true;
  }
  return list;
}

std::u16string ApplyPathMapping(const NAuxiliary::CFileInfo& item, const PathMappingList& list) {
  const size_t index = static_cast<size_t>(item.filter_index);
  if (item.filter_index < 0 || !list.server_filters || index >= list.server_filters->Count() ||
      index >= list.mappings.size())
    throw int{EINVAL};
  const NAuxiliary::IFileExploreFilter& server = list.server_filters->Item(index);
  // Asked first, because the mark decides even when the server filter is a pattern.
  if (item.flags & NAuxiliary::EXPLORE_FILTER_BASE) return server.GetFolder();
  if (!IsPattern(server)) return server.GetPattern();
  const PathMapping& mapping = list.mappings[index];
  if (!mapping.mapped) return item.name;
  const std::u16string& pattern = server.GetPattern();
  // With "a*.txt" and "b*.log", "a1.txt" keeps 6 - 1 - 4 = 1 character and becomes "b1.log";
  // "a.txt" keeps 0 and becomes "b.log". Only lengths count here: the name is not matched against
  // the client pattern again.
  const int kept = static_cast<int>(item.name.size()) - mapping.client_prefix_length - mapping.client_suffix_length;
  std::u16string stored = Head(pattern, mapping.server_prefix_length);
  if (kept > 0)
    stored += item.name.substr(static_cast<size_t>(mapping.client_prefix_length), static_cast<size_t>(kept));
  stored += Tail(pattern, mapping.server_suffix_length);
  return stored;
}
