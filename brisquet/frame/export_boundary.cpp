/*
 * Holds the steps of the export course that do not depend on the body's type, for the templates in
 * the header to call. They share FlatApi().lastError.
 */
#include "frame/export_boundary.h"

#include "frame/exception_message.h"
#include "translate/translate.h"

namespace export_boundary {

void RecordFailure() noexcept {
  try {
    FlatApi().lastError = GetExceptionMessage();
  } catch (...) {
  }
}

IDispatch* Enter(const ExportCourse& course, int32_t* result) noexcept {
  FlatApiState& state = FlatApi();
  if (course.clearsLastError) state.lastError.clear();
  IDispatch* connection = CurrentConnection();
  if (!connection && course.needsConnection) {
    *result = 1;
    // The result is already 1 here, so a failing translation changes only the error text.
    if (course.noConnectionText) {
      try {
        state.lastError = TranslateStr(course.noConnectionText);
      } catch (...) {
        RecordFailure();
      }
    }
  }
  return connection;
}

int32_t NoBackEnd() noexcept {
  try {
    FlatApi().lastError = TranslateStr(kNoOldServerText);
  } catch (...) {
  }
  return 2;
}

}  // namespace export_boundary
