// The names under which a transfer stores files: a pair of transfer filters (client and server, the
// same position in their lists) whose patterns differ renames what the client pattern matched into
// the server pattern's form ("a*.txt" to "b*.log" stores a1.txt as b1.log). The archives of the
// project repository, the rich content and the component snapshots all name their entries this way.
#pragma once

#include <string>
#include <vector>

namespace NAuxiliary {
class IFileExploreFilterList;
struct CFileInfo;
}  // namespace NAuxiliary

// One pair of filters. The lengths count the characters before the first wildcard ("*" or "?")
// and after the last one (the whole pattern when it has none).
struct PathMapping {
  int client_prefix_length = 0;
  int server_prefix_length = 0;
  int client_suffix_length = 0;
  int server_suffix_length = 0;
  bool mapped = false;  // both filters are patterns (FILTER_WILDCARD) and their texts differ
};

// The two lists are the caller's and must outlive the mapping.
struct PathMappingList {
  const NAuxiliary::IFileExploreFilterList* client_filters = nullptr;
  const NAuxiliary::IFileExploreFilterList* server_filters = nullptr;
  std::vector<PathMapping> mappings;  // one per client filter, in filter order
};

// Fills `list` from two lists of equal length and returns it; a caller that wants no renaming
// passes the same list twice. A server list shorter than the client list throws the filter
// list's CServerException (E_INVALIDARG).
PathMappingList& BuildPathMappings(const NAuxiliary::IFileExploreFilterList& client_filters, PathMappingList& list,
                                   const NAuxiliary::IFileExploreFilterList& server_filters);

// The name under which a walk item is stored:
// - an item with the folder-mapping mark (EXPLORE_FILTER_BASE) takes the folder text of its
//   server filter;
// - a server filter that is no pattern gives its pattern text (one file stored under the name the
//   server names);
// - a mapped pair replaces the client pattern's fixed head and tail of the name by the server
//   pattern's (a name shorter than the client's head and tail keeps nothing of itself);
// - otherwise the item's own name.
// An item whose filter index lies outside the lists throws the error number EINVAL (an int).
std::u16string ApplyPathMapping(const NAuxiliary::CFileInfo& item, const PathMappingList& list);
