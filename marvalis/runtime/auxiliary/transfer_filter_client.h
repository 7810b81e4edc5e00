// Transfer filters between the client and the server: each entry of the text names a client side
// and a server side ("<docs\*.txt> <shared\docs\*.txt>", or one part for both), resolved against
// their roots; the wildcards of source and destination must correspond.
#pragma once

#include <vector>

#include "kx/types.h"

namespace NAuxiliary {

class CFileExploreFilter;
class CFileExploreFilterList;
class IAbsoluteFilePath;

// Fills the client and the server list with the accepted entries (same positions in both) and,
// on a download, `unmatched` with the positions of client entries that name no existing folder
// or file by a plain name. Returns false when an entry was dropped because its sides do not
// correspond (a wildcard taken into a plain name, say); true otherwise. Throws CServerException
// (E_INVALIDARG) for a text that cannot be read, a side not below its root, and wildcards that
// cannot stand for each other; the lists are then to be discarded.
bool ParseTransferFilterOnClient(const WCHAR* text, CFileExploreFilterList& client_list,
                                 const IAbsoluteFilePath& client_root, const IAbsoluteFilePath& server_root,
                                 bool upload, CFileExploreFilterList& server_list, std::vector<int>& unmatched);

// Whether a client filter (of the class classification gave) and a server filter can make one
// transfer; the destination may take the source's pattern. Throws for incompatible wildcards.
bool ResolveTransferFilter(CFileExploreFilter* client, int client_class, CFileExploreFilter* server, bool upload);

}  // namespace NAuxiliary
