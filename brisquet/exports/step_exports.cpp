// The steps of a run: adding a step through the current run's buffer, writing
// and reading step fields (a step of the held block in the buffer, without a
// server call), the size of a step column.
#include <string>
#include <string_view>

#include "context/run_step_exports.h"
#include "exports/field_size_export.h"
#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/field_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/run_lookups.h"
#include "lookups/session_objects.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/kx_messages.h"
#include "translate/translate.h"

namespace {

// The default course, for the exports here that do their own work on the connection.
const ExportCourse kStepCourse{};
// With both flags off the frame leaves the last error alone and lets the body run without a
// connection; AddStepMarked only logs and forwards, so those matters stay with the call it
// forwards to.
const ExportCourse kStepOwnCourse{.clearsLastError = false, .needsConnection = false};

// Where run `runKey` lies: its test set and the key of its instance there (at
// 720 the run's test, else the designator the run names).
struct StepRunPlace {
  // Below zero means not found; LocateStepRun accepts 0 as a set.
  int32_t setId = -1;
  _variant_t instanceKey;
};

// The place; without one the last error text "Wrong Run key:<run>".
bool LocateStepRun(int32_t runKey, StepRunPlace& place) {
  // Serves as the instance key at 720. In the other branch it only fills LocateRun's last
  // parameter and its value is dropped.
  int32_t testKey = -1;
  if (FlatApi().version == 720) {
    place.setId = LocateRunOld(runKey, testKey);
    place.instanceKey = LateArg(testKey);
  } else {
    place.setId = LocateRun(runKey, place.instanceKey, testKey);
  }
  if (place.setId >= 0) return true;
  FlatApi().lastError = TranslateStr(u"Wrong Run key") + u":" + NumberText(runKey);
  return false;
}

// Walks down the object model, since each factory hangs on the object above it: test set,
// instance, run, then the run's steps. `place` must come from a LocateStepRun that returned true,
// otherwise `setId` may still be -1.
CComPtr<IDispatch> StepFactoryOfRun(IDispatch* connection, const StepRunPlace& place, int32_t runKey) {
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(place.setId)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
  CComPtr<IDispatch> instance = LateObjectOf(LateMethod(instances, u"Item", {place.instanceKey}));
  CComPtr<IDispatch> runs = LateObjectOf(LateGet(instance, u"RunFactory"));
  CComPtr<IDispatch> run = LateObjectOf(LateMethod(runs, u"Item", {LateArg(runKey)}));
  return LateObjectOf(LateGet(run, u"StepFactory"));
}

// The current run when it holds run `runKey` and step `number` lies in its held
// block.
Tcurr_run* BufferedStepRun(int32_t runKey, int32_t number) {
  // The session keeps ownership; the pointer returned from here is for use within the current call
  // only.
  Tcurr_run* current = Session().currentRun.get();
  if (!current) return nullptr;
  const _variant_t& run = current->Run();
  // The current run may hold no object yet. Its ID can't be asked for then, and the step counts as
  // not buffered.
  if (run.vt != VT_DISPATCH || !run.pdispVal) return nullptr;
  if (LateInt(LateGet(run.pdispVal, u"ID")) != runKey) return nullptr;
  int32_t first = 0, last = 0;
  current->get_block_bounds(first, last);
  // Both bounds are inclusive: with a held block of 11 to 20, step 20 is answered from the buffer,
  // while step 21 gives null and sends the caller to the server.
  return number >= first && number <= last ? current : nullptr;
}

// The step added through KxAPI_AddStepToRunExEx between the markers of
// `marker`; with the old-server switch set the counterpart's answer at once,
// without the end marker.
template <class OldServerStep>
int32_t AddStepMarked(const char16_t* marker, OldServerStep&& oldServerStep, int32_t testKey, int32_t runKey,
                      const char* stepName, const char* stepStatus, const char* description, const char* path,
                      int32_t lineNumber, int32_t mode, int32_t* stepNum) {
  // The old-server call comes in as a callable because the two exports have different signatures
  // there, while the newer path is the same for both. What the lambda returns is the export's
  // result code.
  return RunExport(kStepOwnCourse, [&](IDispatch*) {
    ApiCallLog().LogStart(marker);
    // Tested after the start marker, so calls bound for the old server are logged too. A null back
    // end is answered by NoBackEnd instead of being called through.
    if (FlatApi().oldServer) {
      OldServerBackEnd* old = OldServer();
      return old ? oldServerStep(*old) : export_boundary::NoBackEnd();
    }
    // The -1.0 is fixed here because neither caller has a parameter for it. `stepNum` is handed on
    // untouched, so whether a null is accepted depends on the callee.
    const int32_t result = KxAPI_AddStepToRunExEx(testKey, runKey, stepName, stepStatus, description, path, lineNumber,
                                                  mode, -1.0, stepNum);
    // Written before the result is looked at, so a failing code gets its end marker as well.
    ApiCallLog().LogEnd(marker);
    return result;
  });
}

}  // namespace

// The first argument is not read.
KXAPI int32_t KxAPI_AddStepToRun(int32_t unused, int32_t testKey, int32_t runKey, const char* stepName,
                                 const char* stepStatus, const char* description, const char* path, int32_t lineNumber,
                                 int32_t* stepNum) {
  // This signature has no mode, so the newer path gets the fixed value -100.
  return AddStepMarked(
      u"KxAPI_AddStepToRun",
      [&](OldServerBackEnd& old) {
        // The old back end has the same parameter list, so the first argument still travels to it;
        // only the newer path drops it.
        return old.KxAPI_AddStepToRun(unused, testKey, runKey, stepName, stepStatus, description, path, lineNumber,
                                      stepNum);
      },
      testKey, runKey, stepName, stepStatus, description, path, lineNumber, -100, stepNum);
}

KXAPI int32_t KxAPI_AddStepToRunEx(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                   const char* description, const char* path, int32_t lineNumber, int32_t mode,
                                   int32_t* stepNum) {
  // Differs from KxAPI_AddStepToRun in that the caller's own `mode` reaches both paths.
  return AddStepMarked(
      u"KxAPI_AddStepToRunEx",
      [&](OldServerBackEnd& old) {
        return old.KxAPI_AddStepToRunEx(testKey, runKey, stepName, stepStatus, description, path, lineNumber, mode,
                                        stepNum);
      },
      testKey, runKey, stepName, stepStatus, description, path, lineNumber, mode, stepNum);
}

KXAPI int32_t KxAPI_SetStepValue(int32_t runKey, int32_t stepNum, const char* fieldName, const char* value) {
  return RunExportOr(
      kStepCourse, [&](OldServerBackEnd& old) { return old.KxAPI_SetStepValue(runKey, stepNum, fieldName, value); },
      [&](IDispatch* connection) {
        const std::u16string field = PCharToStr(fieldName);
        std::u16string text = PCharToStr(value);
        // Done before the path is chosen, so a buffered step and a step on the server both receive
        // the English status.
        if (SameText(field, u"ST_STATUS")) text = StatusToEnglish(text);
        StepRunPlace place;
        // The run is located even when the step turns out to be buffered, so an unknown run gives
        // 2 and the error text in either case.
        if (!LocateStepRun(runKey, place)) return 2;
        if (Tcurr_run* buffered = BufferedStepRun(runKey, stepNum)) {
          // Changes only the held block; no Post follows here, unlike on the server path below.
          buffered->set_step_field(stepNum, field, LateArg(text));
          return 0;
        }
        CComPtr<IDispatch> steps = StepFactoryOfRun(connection, place, runKey);
        CComPtr<IDispatch> step = LateObjectOf(LateMethod(steps, u"Item", {LateArg(stepNum)}));
        // Sets the field on the step object; the Post after it is what saves the change.
        LatePut(step, u"Field", LateArg(text), {LateArg(field)});
        LateMethod(step, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_GetStepValue(int32_t runKey, int32_t stepKey, const char* fieldName, char* value) {
  return RunExportOr(
      kStepCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetStepValue(runKey, stepKey, fieldName, value); },
      [&](IDispatch* connection) {
        const std::u16string field = PCharToStr(fieldName);
        StepRunPlace place;
        if (!LocateStepRun(runKey, place)) return 2;
        std::u16string text;
        if (Tcurr_run* buffered = BufferedStepRun(runKey, stepKey)) {
          // The buffer gets the field name as the caller gave it. Only the server path turns a
          // label into a column name.
          buffered->get_step_field(stepKey, field, text);
        } else {
          CComPtr<IDispatch> steps = StepFactoryOfRun(connection, place, runKey);
          std::u16string column;
          // Must come before the field is read: it fills `column`, which the Field call below
          // uses. It needs the step factory of this very run to look the label up.
          ResolveFieldLabel(_variant_t(static_cast<IDispatch*>(steps)), field, u"ST_", column);
          CComPtr<IDispatch> step = LateObjectOf(LateMethod(steps, u"Item", {LateArg(stepKey)}));
          text = LateText(LateGet(step, u"Field", {LateArg(column)}));
        }
        // Both branches leave their answer in `text`, so the caller's buffer is written in one
        // place.
        WriteBuffer1024(value, text);
        return 0;
      });
}

// The connection is not used here: WriteFieldSize does the lookup for the STEP table, and its
// result code is returned unchanged.
KXAPI int32_t KxAPI_GetStepFieldSize(const char* fieldName, int32_t* fieldSize) {
  return RunExportOr(
      kStepCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetStepFieldSize(fieldName, fieldSize); },
      [&](IDispatch*) { return WriteFieldSize(u"STEP", fieldName, fieldSize); });
}
