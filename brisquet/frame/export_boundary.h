// The course every export runs, under the module lock and noexcept:
//   1. old-server switch set: the back end's counterpart answers (RunExportOr only);
//   2. result 2, the last error text cleared (unless the course keeps it);
//   3. no IDispatch in the current connection: result 1, with the course's fixed text if it has one
//      (unless the course needs no connection);
//   4. the body, given the connection (or null), whose answer is the result;
//   5. any failure: result 2 and its message (GetExceptionMessage) as the last error text; a failure
//      while handling the failure leaves the text as it is.
//
//   return RunExportOr(ExportCourse{}, [&](OldServerBackEnd& old) { return old.KxCheckServer(); },
//                      [&](IDispatch* connection) -> int32_t { ...; return 0; });
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "frame/module_state.h"
#include "frame/old_server.h"
#include "kx/oaidl.h"

struct ExportCourse {
  bool clearsLastError = true;
  bool needsConnection = true;
  const char16_t* noConnectionText = nullptr;  // untranslated
};

namespace export_boundary {

// Step 5: the failure being handled becomes the last error text. Call inside a catch block.
void RecordFailure() noexcept;
// Steps 2 and 3: the connection, or null with *result set when the export stops here.
IDispatch* Enter(const ExportCourse& course, int32_t* result) noexcept;
// Step 1 without a back end: the switch cannot be set then, but if it were, a clear failure.
int32_t NoBackEnd() noexcept;

}  // namespace export_boundary

template <class Body>
int32_t RunExport(const ExportCourse& course, Body&& body) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    int32_t result = 2;
    try {
      IDispatch* connection = export_boundary::Enter(course, &result);
      if (!connection && course.needsConnection) return result;
      result = std::forward<Body>(body)(connection);
    } catch (...) {
      export_boundary::RecordFailure();
      result = 2;
    }
    return result;
  } catch (...) {
    return 2;
  }
}

template <class Delegate, class Body>
int32_t RunExportOr(const ExportCourse& course, Delegate&& oldServer, Body&& body) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (FlatApi().oldServer) {
      OldServerBackEnd* backEnd = OldServer();
      if (!backEnd) return export_boundary::NoBackEnd();
      try {
        return std::forward<Delegate>(oldServer)(*backEnd);
      } catch (...) {
        export_boundary::RecordFailure();
        return 2;
      }
    }
    return RunExport(course, std::forward<Body>(body));
  } catch (...) {
    return 2;
  }
}
