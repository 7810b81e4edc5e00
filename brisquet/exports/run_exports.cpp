// The runs of a test instance: deleting a run, writing and reading its fields,
// the size of a run column, and the run list.
#include <initializer_list>
#include <string>
#include <string_view>

#include "exports/field_size_export.h"
#include "exports/list_cursor.h"
#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "kxapi.h"
#include "lookups/designator.h"
#include "lookups/field_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/run_lookups.h"
#include "lookups/session_objects.h"
#include "lookups/test_set_lookup.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/kx_messages.h"
#include "translate/translate.h"

namespace {

const ExportCourse kRunCourse{};

// Where a run belongs: its test set and the run factory of its test instance
// (at 720 the instance of the caller's test, else the one the run names).
struct RunPlace {
  // Negative means that the run was not found; the two objects are then still null.
  int32_t setId = -1;
  CComPtr<IDispatch> set;
  CComPtr<IDispatch> runs;
};

// The run's place; without one the last error text "Wrong Test or Run
// key:<test> <run>".
bool LocateRunPlace(IDispatch* connection, int32_t testKey, int32_t runKey, RunPlace& place) {
  _variant_t instanceKey;
  // At 720 the test set is found from test and run key together, and the test key also selects the
  // instance. Otherwise LocateRun fills in set and instance from the run key, and the caller's
  // testKey appears only in the error text.
  if (FlatApi().version == 720) {
    place.setId = FindRunTestSet(testKey, runKey);
    instanceKey = LateArg(testKey);
  } else {
    int32_t runTest = -1;
    place.setId = LocateRun(runKey, instanceKey, runTest);
  }
  if (place.setId < 0) {
    // For test 15 and run 41 the untranslated text is "Wrong Test or Run key:15 41".
    FlatApi().lastError =
        TranslateStr(u"Wrong Test or Run key") + u":" + NumberText(testKey) + u" " + NumberText(runKey);
    return false;
  }
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  place.set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(place.setId)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(place.set, u"TSTestFactory"));
  CComPtr<IDispatch> instance = LateObjectOf(LateMethod(instances, u"Item", {instanceKey}));
  place.runs = LateObjectOf(LateGet(instance, u"RunFactory"));
  return true;
}

// The texts of a new run's AddItem as one array of variants.
_variant_t NewRunTexts(std::initializer_list<std::u16string> texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
  if (!array) _com_issue_error(E_OUTOFMEMORY);
  LONG index = 0;
  for (const std::u16string& text : texts) {
    _variant_t item = LateArg(text);
    // SafeArrayPutElement stores a copy of the variant, so `item` can free its own text at the end
    // of each pass.
    const HRESULT hr = SafeArrayPutElement(array, &index, &item);
    if (FAILED(hr)) {
      // No variant owns the array yet, so it has to be destroyed by hand before the throw.
      SafeArrayDestroy(array);
      _com_issue_error(hr);
    }
    ++index;
  }
  _variant_t made;
  // Setting the type and pointer directly hands the array over to `made`, whose destructor frees
  // it; from here on it must not be destroyed separately.
  made.vt = VT_ARRAY | VT_VARIANT;
  made.parray = array;
  return made;
}

// A text designator is used as it is; any other is spelled test~instance, such as "15~2".
std::u16string DesignatorText(const _variant_t& designator) {
  if (designator.vt == VT_BSTR) return LateText(designator);
  return NumberText(DesignatorTestId(designator)) + u"~" + NumberText(DesignatorInstance(designator));
}

int32_t CreateRun(IDispatch* connection, const char* cycleName, int32_t testKey, const char* runName,
                  const char* testerName, const char* runLocation, int32_t* runKey) {
  std::u16string name;
  _variant_t designator;
  ParseTestSetArgument(PCharToStr(cycleName), testKey, name, designator);
  int32_t id = get_cycle_id(name);
  // An unknown test set: the run goes to the default one.
  if (id < 0) {
    id = 0;
    DefaultTestSetName(name);
  }
  // Id 0 is the default test set, reached by its own id or by the fallback above. The test is
  // added to it when it is not there yet, since the instance lookup below needs it. Both exports
  // answer 0 for success, so only a failed check followed by a failed add ends with 2.
  if (id == 0) {
    const std::string setName = KxToUtf8(name);
    if (KxAPI_TestInCycleExists(setName.c_str(), testKey) != 0 &&
        KxAPI_AddTestToCycle(setName.c_str(), testKey, testerName) != 0) {
      FlatApi().lastError = TranslateStr(u"Cannot add test to 'default' TestSet");
      return 2;
    }
  }
  const std::u16string location = PCharToStr(runLocation);
  // An empty designator means that the argument named no particular instance; the plain test key
  // then selects it.
  const bool byDesignator = designator.vt != VT_EMPTY;
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(id)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
  CComPtr<IDispatch> instance =
      LateObjectOf(LateMethod(instances, u"Item", {byDesignator ? designator : LateArg(testKey)}));
  CComPtr<IDispatch> runs = LateObjectOf(LateGet(instance, u"RunFactory"));
  // The key under which the new run is remembered: set, test and instance. Test 15 without a
  // designator in set 7 gives "7~15~-1"; with instance 2 named it gives "7~15~2".
  const std::u16string keyText =
      NumberText(id) + u"~" + (byDesignator ? DesignatorText(designator) : NumberText(testKey) + u"~-1");
  std::u16string tester = PCharToStr(testerName);
  // A run without a given tester is put down to the connection's user.
  if (tester.empty()) tester = LateText(LateGet(connection, u"UserName"));
  const std::u16string runText = PCharToStr(runName);
  const bool noLocation = SameText(ReplaceTitleAndNewLines(location), ReplaceTitleAndNewLines(u"<N/A>"));
  // The location is the last element, so a run without one gets an array of two texts instead of
  // three. "<N/A>" goes through the same conversion as the caller's text, so that the two can be
  // compared.
  CComPtr<IDispatch> run = LateObjectOf(LateMethod(
      runs, u"AddItem", {noLocation ? NewRunTexts({runText, tester}) : NewRunTexts({runText, tester, location})}));
  // The status is set before Post, which saves the run; the ID is read only after that.
  LatePut(run, u"Status", LateArg(ReplaceTitleAndNewLines(u"No Run")));
  LateMethod(run, u"Post");
  const int32_t key = run ? LateInt(LateGet(run, u"ID")) : 0;
  if (runKey) *runKey = key;
  try {
    // The run is already saved and its key handed out, so a failure to remember the key must not
    // make the export fail.
    SetValueOfName(FlatApi().createdRuns, keyText, NumberText(key));
  } catch (...) {
  }
  return 0;
}

}  // namespace

KXAPI int32_t KxAPI_CreateRun(const char* cycleName, int32_t testKey, const char* runName, const char* testerName,
                              const char* runLocation, int32_t* runKey) {
  return RunExportOr(
      ExportCourse{.needsConnection = false},
      [&](OldServerBackEnd& old) {
        const int32_t result = old.KxAPI_CreateRun(cycleName, testKey, runName, testerName, runLocation, runKey);
        if (result == 0 && runKey) {
          try {
            // Here the key is kept under the test-set text as the caller gave it, such as
            // "Smoke~15", not under the set id that the local CreateRun uses. As there, a failure
            // to remember it does not change the result.
            SetValueOfName(FlatApi().createdRuns, PCharToStr(cycleName) + u"~" + NumberText(testKey),
                           NumberText(*runKey));
          } catch (...) {
          }
        }
        return result;
      },
      [&](IDispatch* connection) {
        // Steps still held for the current run are written before a new run is made. This happens
        // even without a connection, which is why the course does not ask for one and 1 is
        // returned below.
        if (Session().currentRun) Session().currentRun->flush_steps();
        if (!connection) return 1;
        return CreateRun(connection, cycleName, testKey, runName, testerName, runLocation, runKey);
      });
}

KXAPI int32_t KxAPI_DeleteRun(int32_t testKey, int32_t runKey) {
  return RunExportOr(
      kRunCourse, [&](OldServerBackEnd& old) { return old.KxAPI_DeleteRun(testKey, runKey); },
      [&](IDispatch* connection) {
        RunPlace place;
        // LocateRunPlace has already set the error text when it answers false.
        if (!LocateRunPlace(connection, testKey, runKey, place)) return 2;
        LateMethod(place.runs, u"RemoveItem", {LateArg(runKey)});
        return 0;
      });
}

KXAPI int32_t KxAPI_SetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, const char* value) {
  return RunExportOr(
      kRunCourse, [&](OldServerBackEnd& old) { return old.KxAPI_SetRunValue(testKey, runKey, fieldName, value); },
      [&](IDispatch* connection) {
        const std::u16string field = PCharToStr(fieldName);
        std::u16string text = PCharToStr(value);
        if (SameText(field, u"RN_STATUS")) {
          // The status is converted to its English form before it is stored. The steps still held
          // are written first, so that they cannot reach the run after its new status.
          text = StatusToEnglish(text);
          if (Session().currentRun) Session().currentRun->flush_steps();
        }
        RunPlace place;
        if (!LocateRunPlace(connection, testKey, runKey, place)) return 2;
        CComPtr<IDispatch> run = LateObjectOf(LateMethod(place.runs, u"Item", {LateArg(runKey)}));
        // The field name goes to the run as given, without the label lookup of KxAPI_GetRunValue.
        // The change is saved only by the Post that follows.
        LatePut(run, u"Field", LateArg(text), {LateArg(field)});
        LateMethod(run, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_GetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, char* value) {
  return RunExportOr(
      kRunCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetRunValue(testKey, runKey, fieldName, value); },
      [&](IDispatch* connection) {
        RunPlace place;
        if (!LocateRunPlace(connection, testKey, runKey, place)) return 2;
        const std::u16string field = PCharToStr(fieldName);
        std::u16string text;
        // The test set's name stands in for this column, which is why RunPlace keeps the set; the
        // run object is not fetched at all.
        if (SameText(field, u"RN_CYCLE")) {
          text = LateText(LateGet(place.set, u"Name"));
        } else {
          std::u16string column;
          // The caller's name is first resolved to a column of the run table with the RN_ prefix,
          // and the run is then asked for that column.
          ResolveFieldLabel(_variant_t(static_cast<IDispatch*>(place.runs)), field, u"RN_", column);
          CComPtr<IDispatch> run = LateObjectOf(LateMethod(place.runs, u"Item", {LateArg(runKey)}));
          text = LateText(LateGet(run, u"Field", {LateArg(column)}));
        }
        // A longer value is cut without notice.
        WriteBuffer256(value, text);
        return 0;
      });
}

// With a null fieldSize the call only tells whether the column exists: 0 if it does, 2 if not.
KXAPI int32_t KxAPI_GetRunFieldSize(const char* fieldName, int32_t* fieldSize) {
  return RunExportOr(
      kRunCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetRunFieldSize(fieldName, fieldSize); },
      [&](IDispatch*) { return WriteFieldSize(u"RUN", fieldName, fieldSize); });
}

// A run list is opened like a test list, so error clearing and the connection check are left to
// KxAPI_CreateTestList. The sql has to select RN_TEST_ID and RN_RUN_ID, because KxAPI_RunListMove
// reads both.
KXAPI int32_t KxAPI_CreateRunList(const char* sql, int32_t* listSize) {
  return RunExportOr(
      ExportCourse{.clearsLastError = false, .needsConnection = false},
      [&](OldServerBackEnd& old) { return old.KxAPI_CreateRunList(sql, listSize); },
      [&](IDispatch*) { return KxAPI_CreateTestList(sql, listSize); });
}

KXAPI int32_t KxAPI_RunListMove(int32_t direction, int32_t* testKey, int32_t* runKey) {
  return RunExportOr(
      kRunCourse, [&](OldServerBackEnd& old) { return old.KxAPI_RunListMove(direction, testKey, runKey); },
      [&](IDispatch*) {
        IDispatch* records = MoveListCursor(direction);
        // Both columns are read before either output is written, so a failed read leaves the
        // caller's two values unchanged.
        const int32_t test = CursorFieldInt(records, u"RN_TEST_ID");
        const int32_t run = CursorFieldInt(records, u"RN_RUN_ID");
        if (testKey) *testKey = test;
        if (runKey) *runKey = run;
        return 0;
      });
}
