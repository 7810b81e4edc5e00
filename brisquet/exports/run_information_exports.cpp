// What the testing tools learn about runs: the test sets that hold a test, the folder of a run's
// results, a new run name; deleting runs of a name and the steps of a run, and walking run steps.
#include <string>
#include <string_view>

#include "entity/entity_utils.h"
#include "exports/list_cursor.h"
#include "exports/path_modes.h"
#include "exports/test_set_path.h"
#include "files/file_methods.h"
#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kx/codepage.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/designator.h"
#include "lookups/entity_lookups.h"
#include "lookups/instance_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/path_resolution.h"
#include "lookups/query.h"
#include "lookups/quoting.h"
#include "lookups/run_lookups.h"
#include "lookups/test_set_lookup.h"
#include "text/string_list.h"
#include "translate/translate.h"

namespace {

const ExportCourse kRunInformationCourse{};
// Leaves clearing the error and checking the connection to the body or to a nested export, since
// these differ by server version.
const ExportCourse kRunInformationOwnCourse{.clearsLastError = false, .needsConnection = false};
constexpr const char16_t* kCyclesExport = u"KxAPI_GetCyclesForTestEx";

// The test-set paths joined by "," into the buffer: at most length - 1 bytes and the terminator; the
// length becomes the text's length + 1 when the text did not fit, else it stays.
void WriteCycles(char* buffer, int32_t* length, const std::u16string& text) {
  const int32_t room = *length;
  const std::string bytes = KxToUtf8(text);
  // `room` must be at least 1, which CyclesForTest checks first; at 0 the subtraction would give
  // -1 and a huge size_t. With a length of 10 a text of 9 bytes fits and the length stays 10; a
  // text of 12 bytes is cut to at most 9 and the length becomes 13, the size to call again with.
  WriteBufferLimited(buffer, static_cast<size_t>(room - 1), text);
  if (bytes.size() >= static_cast<size_t>(room)) *length = static_cast<int32_t>(bytes.size()) + 1;
}

// The comma goes in front of each path after the first, so there is none at the end. A comma
// inside a path is not marked in any way.
void AddPath(std::u16string& paths, const std::u16string& path) {
  if (!paths.empty()) paths += u",";
  paths += path;
}

// The test sets of a test through the object model: the test-set filter crossed with the test filter.
std::u16string CyclesThroughFilters(IDispatch* connection, int32_t testKey) {
  // The test filter is never run as a list: only its text is used, as the condition on the tests
  // that the test-set filter is crossed with. The server thus picks the sets, and no SQL is needed
  // above version 920.
  CComPtr<IDispatch> testFilter = LateObjectOf(LateGet(LateObjectOf(LateGet(connection, u"TestFactory")), u"Filter"));
  LatePut(testFilter, u"Filter", LateArg(NumberText(testKey)), {LateArg(u"TS_TEST_ID")});
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  CComPtr<IDispatch> setFilter = LateObjectOf(LateGet(sets, u"Filter"));
  LateMethod(setFilter, u"SetXFilter",
             {LateArg(u"TESTSET-TEST"), LateTruthArg(true), LateArg(LateText(LateGet(testFilter, u"Text")))});
  CComPtr<IDispatch> list = LateObjectOf(LateMethod(setFilter, u"NewList"));
  std::u16string paths;
  const int32_t count = LateInt(LateGet(list, u"Count"));
  // The list counts its items from 1, unlike the record sets in this code, which count from 0.
  for (int32_t i = 1; i <= count; ++i) {
    try {
      // A test set that cannot be read is left out, so one bad set does not cost the caller the
      // others.
      CComPtr<IDispatch> set = LateObjectOf(LateMethod(list, u"Item", {LateArg(i)}));
      AddPath(paths, TestSetPathText(set, LateInt(LateGet(set, u"ID"))));
    } catch (...) {
    }
  }
  return paths;
}

// The same through SQL: plain names below version 800, paths from the ids from 800.
std::u16string CyclesThroughQuery(IDispatch* connection, int32_t testKey) {
  const std::u16string key = NumberText(testKey);
  std::u16string paths;
  // Below 800 the name alone is the answer, so one joined query is enough. From 800 the answer
  // needs the folder, so the query gives only the ids and the path is built from each set object.
  // GROUP BY keeps a set that holds the test several times from appearing twice.
  if (!From800(FlatApi().version)) {
    CComPtr<IDispatch> records = ExecuteQuery(
        connection, u" SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + key +
                        u" AND TESTCYCL.TC_CYCLE_ID = CYCLE.CY_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CY_CYCLE");
    const int32_t count = RecordCount(records);
    for (int32_t i = 0; i < count; ++i) AddPath(paths, LateText(RecordValue(records, i, u"CY_CYCLE")));
    return paths;
  }
  CComPtr<IDispatch> records = ExecuteQuery(
      connection, u" SELECT TC_CYCLE_ID FROM TESTCYCL WHERE TC_TEST_ID=" + key + u" GROUP BY TC_CYCLE_ID");
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  const int32_t count = RecordCount(records);
  for (int32_t i = 0; i < count; ++i) {
    try {
      // As in CyclesThroughFilters, a set that fails to open is skipped and the rest still
      // answered.
      const int32_t id = LateInt(RecordValue(records, i, u"TC_CYCLE_ID"));
      CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(id)}));
      AddPath(paths, TestSetPathText(set, id));
    } catch (...) {
    }
  }
  return paths;
}

// Checks the buffer, then the length, then the connection, and only then asks the server. The
// result is 2 for a bad argument, 1 without a connection and 0 otherwise, also when the text was
// cut; only a raised *length shows the cut.
int32_t CyclesForTest(IDispatch* connection, int32_t testKey, char* buffer, int32_t* length) {
  ApiCall::TKxLoger& log = ApiCallLog();
  const bool above920 = Above920(FlatApi().version);
  if (above920) log.LogStart(kCyclesExport);
  if (!buffer) {
    // Up to version 920 a null buffer gives just code 2, with the last error emptied and nothing
    // logged; above it the argument is named in the error text and the log.
    if (!above920) {
      FlatApi().lastError.clear();
      return 2;
    }
    FlatApi().lastError = TranslateFmt(u"Error: %s: Passed illegal argument '%s'.", kCyclesExport, u"2");
    log.LogMessage(FlatApi().lastError);
    return 2;
  }
  // The caller's size must leave room for the terminator: anything below 1 writes nothing.
  if (!length || *length < 1) {
    // The "2" and "3" in these messages are the positions of buffer and length among the
    // parameters of KxAPI_GetCyclesForTestEx.
    FlatApi().lastError = TranslateFmt(u"Error: %s: Passed illegal argument '%s'.", kCyclesExport, u"3");
    log.LogMessage(FlatApi().lastError);
    return 2;
  }
  FlatApi().lastError.clear();
  *buffer = '\0';
  // Up to version 920 the call is logged as started only once its arguments have passed; above 920
  // this was done at the top.
  if (!above920) log.LogStart(kCyclesExport);
  log.LogMessage(u"Test Key=" + NumberText(testKey) + u" Buf size=" + NumberText(*length));
  // By now the buffer already holds an empty text, so a caller without a connection does not read
  // old contents.
  if (!connection) {
    log.LogMessage(u"KxAPI_OBJNOTINITIALIZED");
    return 1;
  }
  const std::u16string paths =
      above920 ? CyclesThroughFilters(connection, testKey) : CyclesThroughQuery(connection, testKey);
  WriteCycles(buffer, length, paths);
  log.LogMessage(u"Exiting with Buf size=" + NumberText(*length));
  log.LogEnd(kCyclesExport);
  return 0;
}

// The run object of `runKey`, or null with the message "Wrong Run key" + separator + key.
CComPtr<IDispatch> LocatedRun(IDispatch* connection, int32_t runKey, std::u16string_view separator, int32_t& testKey) {
  const bool oldest = FlatApi().version == 720;
  _variant_t designator;
  testKey = -1;
  // LocateRunOld gives the test key, which selects the instance at 720; LocateRun gives a
  // designator for that as well as the test key. A negative set id means that the run is unknown.
  const int32_t setId = oldest ? LocateRunOld(runKey, testKey) : LocateRun(runKey, designator, testKey);
  if (setId < 0) {
    // Run 41 gives "Wrong Run key: 41" with the separator ": " and "Wrong Run key:41" with ":",
    // before translation.
    FlatApi().lastError = TranslateStr(u"Wrong Run key") + std::u16string(separator) + NumberText(runKey);
    return nullptr;
  }
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(setId)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
  CComPtr<IDispatch> instance =
      LateObjectOf(LateMethod(instances, u"Item", {oldest ? LateArg(testKey) : designator}));
  CComPtr<IDispatch> runs = LateObjectOf(LateGet(instance, u"RunFactory"));
  return LateObjectOf(LateMethod(runs, u"Item", {LateArg(runKey)}));
}

// The run factory of the test instance, the instance found as the designator says or as the first.
CComPtr<IDispatch> InstanceRuns(IDispatch* connection, int32_t setId, const _variant_t& instanceKey) {
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(setId)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
  // The key is the plain test key at 720 and a designator on other versions, as
  // DeleteDuplicateRuns prepares it.
  CComPtr<IDispatch> instance = LateObjectOf(LateMethod(instances, u"Item", {instanceKey}));
  return LateObjectOf(LateGet(instance, u"RunFactory"));
}

// Deletes every run of the given name in one test instance; none is kept. An unknown test set or a
// test without an instance there counts as nothing to delete and gives 0.
int32_t DeleteDuplicateRuns(IDispatch* connection, int32_t testKey, const char* testSet, const char* runName) {
  std::u16string name;
  _variant_t designator;
  ParseTestSetArgument(PCharToStr(testSet), testKey, name, designator);
  const int32_t setId = get_cycle_id(name);
  if (setId < 0) return 0;
  const std::u16string key = NumberText(testKey);
  std::u16string sql = u" SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + key;
  _variant_t instanceKey = LateArg(testKey);
  // Version 720 selects by test key alone. On other versions the statement and the instance lookup
  // must mean the same instance, so both are taken from one designator.
  if (FlatApi().version != 720) {
    int32_t instance = DesignatorInstance(designator);
    // No instance was named, so the first one of the test in this set is taken and the designator
    // rebuilt for it.
    if (instance < 0) {
      instance = GetFirstTestInstance(setId, testKey);
      designator = MakeDesignator(key, NumberText(instance));
    }
    if (instance < 0) return 0;
    instanceKey = designator;
    // Each added condition starts with " AND" because the statement already has its WHERE. Test
    // 15, instance 2 and set 7 give RN_TEST_ID = 15, RN_TEST_INSTANCE = 2 and RN_CYCLE_ID = 7,
    // followed by the run name.
    sql += u" AND RN_TEST_INSTANCE = " + NumberText(instance);
  }
  // The run name is a literal of the statement, never part of it.
  sql += u" AND RN_CYCLE_ID = " + NumberText(setId) + u" AND RN_RUN_NAME = " + SqlText(PCharToStr(runName));
  CComPtr<IDispatch> records = ExecuteQuery(connection, sql);
  CComPtr<IDispatch> runs = InstanceRuns(connection, setId, instanceKey);
  const int32_t count = RecordCount(records);
  for (int32_t i = 0; i < count; ++i) {
    LatePut(records, u"Position", LateArg(i));
    // RN_RUN_ID is the only selected column, so field 0 is the key of the run to remove.
    LateMethod(runs, u"RemoveItem", {LateGet(records, u"FieldValue", {LateArg(0)})});
  }
  return 0;
}

}  // namespace

KXAPI int32_t KxAPI_GetCyclesForTestEx(int32_t testKey, char* buffer, int32_t* length) {
  return RunExport(kRunInformationOwnCourse, [&](IDispatch* connection) {
    // Above 920 the old server's back end is not considered. Otherwise RunExportOr chooses between
    // it and the same local body.
    if (Above920(FlatApi().version)) return CyclesForTest(connection, testKey, buffer, length);
    return RunExportOr(
        kRunInformationOwnCourse,
        [&](OldServerBackEnd& old) { return old.KxAPI_GetCyclesForTestEx(testKey, buffer, length); },
        [&](IDispatch*) { return CyclesForTest(connection, testKey, buffer, length); });
  });
}

KXAPI int32_t KxAPI_GetCyclesForTest(int32_t testKey, char* buffer) {
  // The caller cannot state a size here, so the buffer must hold 1022 bytes: up to 1021 of text
  // and the terminator. A longer text is cut, and the length it would need is lost with this local
  // variable.
  int32_t length = 1022;
  return KxAPI_GetCyclesForTestEx(testKey, buffer, &length);
}

KXAPI int32_t KxAPI_GetResultLocation(int32_t pathMode, int32_t runKey, char* buffer) {
  return RunExportOr(
      kRunInformationCourse,
      [&](OldServerBackEnd& old) { return old.KxAPI_GetResultLocation(pathMode, runKey, buffer); },
      [&](IDispatch* connection) {
        int32_t testKey = -1;
        CComPtr<IDispatch> run = LocatedRun(connection, runKey, u": ", testKey);
        if (!run) return 2;
        std::u16string folder;
        // In client folder mode the path is worked out from the run and its test key, and the
        // folder above it is made; otherwise the run's own ResultLocation is used.
        if (!ClientFolderMode(pathMode)) {
          folder = LateText(LateGet(run, u"ResultLocation"));
        } else {
          GetRunClientFolder(_variant_t(static_cast<IDispatch*>(run)), testKey, folder);
          // Without a client folder the result is 2, with no error text set at this point.
          if (folder.empty()) return 2;
          CreateContainingFolder(folder);
        }
        // The end backslash is taken off before the marker and mapping steps and put back when the
        // text is written.
        folder = StripExpMarker(RemoveBackslash(folder));
        // MapsServerPaths is true only when PathResolution gives an object, so the pointer can be
        // used here. It also needs the LAN-only mode, which rules out a client folder.
        if (MapsServerPaths()) folder = PathResolution()->ToClientPath(folder);
        WriteBuffer1024(buffer, AddBackslash(folder));
        return 0;
      });
}

KXAPI int32_t KxAPI_DeleteDuplicateRuns(int32_t testKey, const char* testSet, const char* runName) {
  return RunExport(kRunInformationOwnCourse, [&](IDispatch*) {
    // Checked before the back end is chosen, so above 920 the call is refused whatever server is
    // in use.
    if (Above920(FlatApi().version)) {
      FlatApi().lastError = DeprecationMessage(u"KxAPI_DeleteDuplicateRuns");
      return 2;
    }
    return RunExportOr(
        kRunInformationCourse,
        [&](OldServerBackEnd& old) { return old.KxAPI_DeleteDuplicateRuns(testKey, testSet, runName); },
        [&](IDispatch* connection) { return DeleteDuplicateRuns(connection, testKey, testSet, runName); });
  });
}

KXAPI int32_t KxAPI_ValidateRun(int32_t runKey, int32_t testKey, int32_t ignored, const char* path) {
  return RunExportOr(
      kRunInformationCourse,
      [&](OldServerBackEnd& old) { return old.KxAPI_ValidateRun(runKey, testKey, ignored, path); },
      [&](IDispatch*) { return 0; });
}

KXAPI int32_t KxAPI_GetUniqueRunName(int32_t first, int32_t second, char* buffer) {
  return RunExportOr(
      ExportCourse{.needsConnection = false},
      [&](OldServerBackEnd& old) { return old.KxAPI_GetUniqueRunName(first, second, buffer); },
      [&](IDispatch*) {
        // The two numbers matter only to the old server's back end; the name made here depends on
        // neither, and no connection is needed.
        WriteBuffer1024(buffer, MakeDefaultRunName());
        return 0;
      });
}

KXAPI int32_t KxAPI_DeleteStep(int32_t runKey, int32_t stepKey) {
  return RunExportOr(
      kRunInformationCourse, [&](OldServerBackEnd& old) { return old.KxAPI_DeleteStep(runKey, stepKey); },
      [&](IDispatch* connection) {
        int32_t testKey = -1;
        // The test key is filled in as a by-product and not needed here. The run object is,
        // because a step is removed through the step factory of its own run.
        CComPtr<IDispatch> run = LocatedRun(connection, runKey, u":", testKey);
        if (!run) return 2;
        LateMethod(LateObjectOf(LateGet(run, u"StepFactory")), u"RemoveItem", {LateArg(stepKey)});
        return 0;
      });
}

// Opened like a test list, with error clearing and the connection check left to
// KxAPI_CreateTestList. The sql has to select ST_RUN_ID and ST_ID for KxAPI_StepListMove.
KXAPI int32_t KxAPI_CreateStepList(const char* sql, int32_t* listSize) {
  return RunExportOr(
      kRunInformationOwnCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateStepList(sql, listSize); },
      [&](IDispatch*) { return KxAPI_CreateTestList(sql, listSize); });
}

KXAPI int32_t KxAPI_StepListMove(int32_t direction, int32_t* runKey, int32_t* stepKey) {
  return RunExportOr(
      kRunInformationCourse,
      [&](OldServerBackEnd& old) { return old.KxAPI_StepListMove(direction, runKey, stepKey); },
      [&](IDispatch*) {
        IDispatch* records = MoveListCursor(direction);
        // Both values are read before either is handed out, so a failure leaves the caller's
        // variables as they were. The cursor has already moved by then.
        const int32_t run = CursorFieldInt(records, u"ST_RUN_ID");
        const int32_t step = CursorFieldInt(records, u"ST_ID");
        if (runKey) *runKey = run;
        if (stepKey) *stepKey = step;
        return 0;
      });
}
