// The registry of the projects connected in this process: an ordered map from the project key
// text (compared without regard to case) to the project's shared data, and the critical section
// under which every reader and writer uses it. The connection fills and empties it; the module
// entry makes both when the module loads and removes them when it unloads.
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

namespace Global {
// An empty map and an initialised critical section; nothing happens when they exist already.
void CreateProjectMap();
// Empties the map under the lock, deletes it and deletes the critical section; nothing happens
// when they do not exist.
void DestroyProjectMap();
}  // namespace Global
