// The registry of the projects connected in this process: an ordered map from the project key
// text (compared without regard to case) to the project's shared data, and its two locks. The
// connection fills and empties it; the module entry makes all three when the module loads and
// removes them when it unloads.
//
// ProjectMap_CS serialises the connection's lookup-insert-count step, the disconnection's
// count-shutdown-erase step and the binding of new factories; it comes after a connection's lock
// and before a project data's lock. ProjectMapStructure_CS guards the map's structure alone: it is
// held only around a find (with the copy of the entry's reference), an insertion or an erasure,
// and nothing else is locked or called under it, so a lookup works under any other lock (a project
// data's, an entity's, the customization's).
#pragma once

#include <map>

#include "kx/sync.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CProjectData;

typedef std::map<CBstr, RefPtr<CProjectData>, CBstrLessNoCase> ProjectDataMap;

// Null before CreateProjectMap and after DestroyProjectMap.
extern ProjectDataMap* ProjectMap;
extern CRITICAL_SECTION ProjectMap_CS;
extern CRITICAL_SECTION ProjectMapStructure_CS;

namespace Global {
// An empty map and its two initialised locks; nothing happens when they exist already.
void CreateProjectMap();
// Takes the map away under both locks, deletes it (outside them) and deletes the locks; nothing
// happens when they do not exist.
void DestroyProjectMap();
}  // namespace Global
