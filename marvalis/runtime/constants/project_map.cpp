#include "runtime/constants/project_map.h"

ProjectDataMap* ProjectMap = nullptr;
CRITICAL_SECTION ProjectMap_CS;
CRITICAL_SECTION ProjectMapStructure_CS;

namespace Global {

void CreateProjectMap() {
  if (ProjectMap) return;
  InitializeCriticalSection(&ProjectMap_CS);
  InitializeCriticalSection(&ProjectMapStructure_CS);
  ProjectMap = new ProjectDataMap;
}

void DestroyProjectMap() {
  if (!ProjectMap) return;
  ProjectDataMap* map = nullptr;
  EnterCriticalSection(&ProjectMap_CS);
  EnterCriticalSection(&ProjectMapStructure_CS);
  map = ProjectMap;
  ProjectMap = nullptr;
  LeaveCriticalSection(&ProjectMapStructure_CS);
  LeaveCriticalSection(&ProjectMap_CS);
  // The entries are released outside the lock: a project's shutdown may take it again.
  delete map;
  DeleteCriticalSection(&ProjectMapStructure_CS);
  DeleteCriticalSection(&ProjectMap_CS);
}

}  // namespace Global
