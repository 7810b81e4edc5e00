// The current run's steps for a testing tool: adding a step to a run, posting the buffered steps,
// and cleaning the library's caches.
#include "context/run_step_exports.h"

#include <cstdio>
#include <string>

#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/current_run.h"
#include "lookups/name_value_list.h"
#include "lookups/run_lookups.h"
#include "lookups/session_caches.h"
#include "lookups/session_objects.h"
#include "text/string_list.h"
#include "translate/translate.h"

namespace {

// Adding a step starts with a cleared last error text, while the flush and cache exports keep the
// text of an earlier call.
const ExportCourse kRunStepCourse{.needsConnection = false};
const ExportCourse kFlushCourse{.clearsLastError = false, .needsConnection = false};

constexpr const char16_t* kAddStepExport = u"KxAPI_AddStepToRunExEx";

// Text for the log alone. "%g" keeps six significant digits, so 12.5 stays "12.5" and 1234567
// becomes "1.23457e+06"; the step itself gets the time unrounded.
std::u16string StepTimeText(double time) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", time);
  return PCharToStr(text);
}

// Reads the owner's factory property and asks it for the key. The owner may be the connection, a
// test set or a test instance, which lets RunForStep chain the calls.
CComPtr<IDispatch> ItemOf(IDispatch* owner, const char16_t* factory, int32_t key) {
  CComPtr<IDispatch> items = LateObjectOf(LateGet(owner, factory));
  return LateObjectOf(LateMethod(items, u"Item", {LateArg(key)}));
}

// The run the step goes to: the one the current run holds when its ID is `runKey`, else looked up.
// Null when the test and run are not related (version 720), with the last error text set.
_variant_t RunForStep(IDispatch* connection, int32_t testKey, int32_t runKey) {
  const _variant_t& held = CurrentRun().Run();
  // Saves the look-up when several steps go to the same run. The type and pointer tests must come
  // before the ID is read from the object.
  if (held.vt == VT_DISPATCH && held.pdispVal && LateInt(LateGet(held.pdispVal, u"ID")) == runKey) return held;
  // On exactly 720 the run is reached down the chain of test set, test instance and run, so its
  // test set has to be found first. Other versions ask the connection's own run factory by key,
  // and `testKey` plays no part.
  if (FlatApi().version == 720) {
    const int32_t testSet = FindRunTestSet(testKey, runKey);
    if (testSet < 0) return _variant_t();
    CComPtr<IDispatch> set = ItemOf(connection, u"TestSetFactory", testSet);
    CComPtr<IDispatch> instance = ItemOf(set, u"TSTestFactory", testKey);
    return _variant_t(static_cast<IDispatch*>(ItemOf(instance, u"RunFactory", runKey)));
  }
  return _variant_t(static_cast<IDispatch*>(ItemOf(connection, u"RunFactory", runKey)));
}

}  // namespace

// Finds the run, then lets the shared current-run object add the step to it. Answers 0 when the
// step was added, 1 without a connection, and 2 when the run does not belong to the test or a call
// raises, with the reason as the last error text.
int32_t AddStepToCurrentRun(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                            const char* description, const char* path, int32_t lineNumber, int32_t mode,
                            double stepTime, int32_t* stepNum) {
  FlatApiState& state = FlatApi();
  ApiCall::TKxLoger& log = ApiCallLog();
  log.LogStart(kAddStepExport);
  // Converted once up front, because the log line and add_step both use these texts.
  const std::u16string name = PCharToStr(stepName);
  const std::u16string status = PCharToStr(stepStatus);
  const std::u16string text = PCharToStr(description);
  const std::u16string where = PCharToStr(path);
  log.LogMessage(u"TestKey = " + NumberText(testKey) + u"; RunKey = " + NumberText(runKey) + u"; Step name = " +
                 name + u"; Step status = " + status + u"; Desc = " + text + u"; Path = " + where +
                 u"; LineNumber = " + NumberText(lineNumber) + u"; Mode = " + NumberText(mode) +
                 u"; StepTime = " + StepTimeText(stepTime));
  state.lastError.clear();
  // Preset to the failure code, so the catch has to set just the text.
  int32_t result = 2;
  IDispatch* connection = CurrentConnection();
  if (!connection) {
    result = 1;
  } else {
    try {
      const _variant_t run = RunForStep(connection, testKey, runKey);
      // An empty variant is how RunForStep reports that test and run are not related; this turns
      // it into a message with both keys, such as ": 15 40" after the translated text.
      if (run.vt != VT_DISPATCH) {
        state.lastError = TranslateStr(u"Wrong Test or Run key") + u": " + NumberText(testKey) + u" " +
                          NumberText(runKey);
        // Leaves from inside the try, so neither the step number nor the end marker is logged on
        // this path.
        return 2;
      }
      const int32_t number = CurrentRun().add_step(run, name, status, text, where, lineNumber, mode, stepTime);
      // Written on success alone. A caller that passes null still gets the step added and just
      // does not learn its number.
      if (stepNum) *stepNum = number;
      result = 0;
    } catch (...) {
      state.lastError = GetExceptionMessage();
      log.LogError(u"Exception inside AddStepToRun. Error message = " + state.lastError);
    }
  }
  // Logs 0 when the caller passed no `stepNum`, even if the step was added and has a number.
  log.LogMessage(u"Step number = " + NumberText(stepNum ? *stepNum : 0));
  log.LogEnd(kAddStepExport);
  return result;
}

// Adds just the export boundary; a missing connection is answered with 1 inside
// AddStepToCurrentRun, so the course does not ask for one.
KXAPI int32_t KxAPI_AddStepToRunExEx(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                     const char* description, const char* path, int32_t lineNumber, int32_t mode,
                                     double stepTime, int32_t* stepNum) {
  return RunExport(kRunStepCourse, [&](IDispatch*) {
    return AddStepToCurrentRun(testKey, runKey, stepName, stepStatus, description, path, lineNumber, mode,
                               stepTime, stepNum);
  });
}

KXAPI int32_t KxAPI_FlushRunSteps() {
  return RunExport(kFlushCourse, [](IDispatch*) {
    // Without a current run there is nothing to post and the answer is 0 as well, so 0 does not
    // tell whether steps were sent.
    if (Session().currentRun) Session().currentRun->flush_steps();
    return 0;
  });
}

// The result of RunExport is dropped because the export returns nothing, so the caller gets no
// code to tell success from failure.
KXAPI void KxAPI_CleanUpCache() {
  RunExport(kFlushCourse, [](IDispatch*) {
    ClearApiCaches();
    return 0;
  });
}

// Runs under the same course as KxAPI_CleanUpCache and likewise returns no code, but calls the
// clean-up of the tests cache instead of ClearApiCaches.
KXAPI void KxAPI_CleanUpTestsCache() {
  RunExport(kFlushCourse, [](IDispatch*) {
    CleanUpTestsCache();
    return 0;
  });
}
