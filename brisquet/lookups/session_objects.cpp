/*
 * Holds the one SessionObjects in a function-local static and fills or empties it. Start and end
 * also make and free two members of FlatApi(), so the module state must be started before the
 * first and ended after the second.
 */
#include "lookups/session_objects.h"

#include "frame/module_state.h"

SessionObjects& Session() {
  static SessionObjects objects;
  return objects;
}

void StartSessionObjects() {
  SessionObjects& objects = Session();
  objects.currentRun = std::make_unique<Tcurr_run>();
  objects.pathResolution = std::make_unique<CPathResolution>();
  FlatApiState& state = FlatApi();
  state.testClientPaths = std::make_unique<StringList>();
  state.testsCache = std::make_unique<TThreadStrList>();
}

void EndSessionObjects() {
  SessionObjects& objects = Session();
  // Freeing the current run posts its held steps.
  objects.currentRun.reset();
  objects.pathResolution.reset();
  FlatApiState& state = FlatApi();
  state.testClientPaths.reset();
  state.testsCache.reset();
}
