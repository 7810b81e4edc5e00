#include "runtime/constants/project_map.h"

ProjectDataMap* ProjectMap = nullptr;
CRITICAL_SECTION ProjectMap_CS;

namespace Global {

void CreateProjectMap() {
  if (ProjectMap) return;
  InitializeCriticalSection(&ProjectMap_CS);
  ProjectMap = new ProjectDataMap;
}

void DestroyProjectMap() {
  if (!ProjectMap) return;
  ProjectDataMap* map = nullptr;
  EnterCriticalSection(&ProjectMap_CS);
  map = ProjectMap;
  ProjectMap = nullptr;
  LeaveCriticalSection(&ProjectMap_CS);
  // The entries are released outside the lock: a project's shutdown may take it again.
  delete map;
  DeleteCriticalSection(&ProjectMap_CS);
}

}  // namespace Global
