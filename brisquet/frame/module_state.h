// The flat API's module state, one per process and shared by every thread: the current
// connection, the old-server switch, the last error text, the stored names, the version number,
// the LAN-only mode, the list cursor and the second connection. Every export runs under the
// module lock (recursive: exports call each other); the API-call log and the tests cache keep
// locks of their own, and the threaded transfers never take this one.
//
// ModuleStart() and ModuleEnd() run the library's ordered start and end steps (the end steps in
// reverse); the library's load object calls them, and a test gets a fresh state with
// `ModuleEnd(); ModuleStart();`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "frame/stored_password.h"
#include "kx/comutil.h"
#include "text/string_list.h"
#include "text/thread_str_list.h"

struct FlatApiState {
  _variant_t connection;        // the connection object (an IDispatch) or empty
  bool oldServer = false;       // the old-server back end serves every export with a counterpart
  std::u16string lastError;     // handed out once by the error getters
  std::u16string serverName;
  std::u16string domainName;
  std::u16string projectName;
  std::u16string userName;
  StoredPassword password;
  int32_t version = -1;         // the connection object's version number; -1 before any
  int32_t lanOnlyMode = -1;     // -1 undecided, 0 no, 1 yes
  _variant_t listCursor;        // the list or record set of the last list-creating export
  _variant_t secondConnection;  // the oldest class's connection that GetKxConnectionEx makes
  _variant_t contextConnection; // a connection of its own to the current project (KxAPI_CurrentTSTest)
  _variant_t newBugForm;        // the new-defect form made for the current connection
  std::u16string lockAnswer;    // the data text of the last lock query above version 920
  std::u16string listDomain;    // the domain of the next KxAPI_CreateKxDatabasesListEx only
  // Stops the connection thread of the threaded transfers; empty while none runs.
  std::function<void()> stopConnectThread;

  // The session caches of "name=value" entries, emptied by ClearApiCaches.
  StringList testSetIds;        // test-set argument = test-set id
  StringList createdRuns;       // run key = run key
  StringList attachmentPaths;   // attachment key = local file path
  StringList guiAges;           // lower-case full file name = file age
  // Made by the session step of ModuleStart (lookups/session_objects.h, with the current run and
  // the folder mappings), freed by ModuleEnd.
  std::unique_ptr<StringList> testClientPaths;    // test key = client folder
  std::unique_ptr<TThreadStrList> testsCache;     // subject path and test name = test key
};

// The state; valid between ModuleStart() and ModuleEnd().
FlatApiState& FlatApi();
std::recursive_mutex& ModuleLock();

// The connection object of the current connection, or null when it holds no IDispatch.
IDispatch* CurrentConnection();

// One step of the library's start and end: either part may be null.
struct ModuleStep {
  const char* name;
  void (*start)();
  void (*end)();
};

// The library's steps in start order (module_steps.cpp); ModuleEnd runs them backwards.
void ModuleStart();
void ModuleEnd();

// The step of the state itself: made empty, and at the end its password overwritten and the objects
// it holds released.
void StartModuleState();
void EndModuleState();
// Stops the connection thread (its hook, when one is set) and releases every object the state holds:
// the list cursor, the new-defect form, the current, second and context connections.
void ReleaseModuleObjects() noexcept;
