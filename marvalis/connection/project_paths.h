// Where a project's files lie: an entity id spread over three folder levels, the storage paths of
// versioned and baselined entities, and the client's local cache folder. The project data's own
// path members (directory kinds, shared paths, repository and attachment cache paths) are
// declared with CProjectData and built in project_paths.cpp. Paths are Windows-form texts.
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CVersionedID;
class CBaselinedID;

namespace Global {

// The decimal text of the number with "0" put in front until it has four characters: 7 gives
// "0007", 12345 gives "12345".
CBstr ZeroPad4(LONG number);

// The three folder levels of a number n and n itself, "L1\L2\L3\n": with r = n modulo 2^30 (the
// sign of n), L1 = r / 2^20, L2 = r / 2^10 (not reduced further), L3 = r modulo 2^10, each through
// ZeroPad4. 123456 gives "0000\0120\0576\123456".
CBstr IdLevelPath(LONG number);

// "type\L1\L2\L3\id\version" of a versioned id. A type that is not a single folder name (empty,
// "." or "..", or holding "\", "/", ":" or a control character) raises _com_error E_INVALIDARG:
// an id text must never lead a path out of its repository.
CBstr BuildEntityStoragePath(const CVersionedID& id);
// "L1\L2\L3\n" of the id's baseline number n.
CBstr BuildIdStoragePath(const CBaselinedID& id);

// Whether the text can stand as one folder or file name of a path (see BuildEntityStoragePath).
bool IsSinglePathComponent(const CBstr& name);

}  // namespace Global
