/*
 * Counts the connections of each project in the process-wide map. Entering finds or inserts the
 * entry; leaving lowers its count and removes the entry with the last connection. The structure
 * lock nests inside ProjectMap_CS, so code holding the structure lock must not then ask for
 * ProjectMap_CS.
 */
#include "connection/project_map_steps.h"

#include <new>
#include <utility>

#include "runtime/constants/project_map.h"
#include "runtime/errors/make_error.h"

namespace {

// The entry of the key, copied under the structure lock; false when absent. The caller holds
// ProjectMap_CS, so the map exists.
bool FindEntry(const CBstr& projectKey, ProjectDataRef& out) {
  // Keeps the assignment to out, which may release an older reference, outside the structure lock.
  ProjectDataRef found;
  {
    KxSectionLock structure(ProjectMapStructure_CS);
    auto entry = ProjectMap->find(projectKey);
    if (entry == ProjectMap->end()) return false;
    found = entry->second;
  }
  out = found;
  return true;
}

}  // namespace

namespace Global {

HRESULT EnterProjectMap(const CBstr& projectKey, const CBstr& sessionText, bool reconnect, ProjectDataRef* out) {
  if (!ProjectMap) return MakeError(E_UNEXPECTED, u"The project map does not exist.", GUID_NULL, GUID_NULL);
  try {
    KxSectionLock map(ProjectMap_CS);
    // Tested again because the map may have gone while this thread waited for the lock.
    if (!ProjectMap) return MakeError(E_UNEXPECTED, u"The project map does not exist.", GUID_NULL, GUID_NULL);
    ProjectDataRef entry;
    if (FindEntry(projectKey, entry)) {
      // A reconnecting link keeps the count from its first entry; counting it twice would hold the
      // entry after the last leave.
      if (!reconnect) entry->AddConnection();
    } else {
      entry = MakeProjectDataRef(new CProjectData(sessionText));
      KxSectionLock structure(ProjectMapStructure_CS);
      ProjectMap->emplace(projectKey, entry);
    }
    if (out) *out = entry;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return MakeError(E_OUTOFMEMORY, u"Out of memory.", GUID_NULL, GUID_NULL);
  }
}

bool LeaveProjectMap(const CBstr& projectKey, ULONGLONG connectionId) {
  if (!ProjectMap) return false;
  ProjectDataRef entry;
  if (!FindEntry(projectKey, entry)) return false;
  // With a count of 2 only this connection's lists go; with 1 the count reaches 0 and the project
  // shuts down.
  if (entry->RemoveConnection() > 0) {
    entry->DropConnectionLists(connectionId);
    return true;
  }
  entry->Shutdown();
  ProjectDataRef erased;
  {
    KxSectionLock structure(ProjectMapStructure_CS);
    auto found = ProjectMap->find(projectKey);
    if (found != ProjectMap->end()) {
      erased = std::move(found->second);
      ProjectMap->erase(found);
    }
  }
  return true;
}

}  // namespace Global
