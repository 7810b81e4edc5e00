// The session objects of the module state that the look-ups own: the current run and the one
// CPathResolution. The session step makes them with the client-path list and the tests cache of
// FlatApiState, and frees them all at the end (the current run posting its held steps first).
#pragma once

#include <memory>

#include "lookups/current_run.h"
#include "lookups/path_resolution.h"

struct SessionObjects {
  // Freed by ClearApiCaches too, and made again by the export that adds a step.
  std::unique_ptr<Tcurr_run> currentRun;
  std::unique_ptr<CPathResolution> pathResolution;
};

// The objects; valid between ModuleStart() and ModuleEnd().
SessionObjects& Session();

void StartSessionObjects();
void EndSessionObjects();
