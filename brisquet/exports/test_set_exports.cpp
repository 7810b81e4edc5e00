// The test sets and the tests placed in them (test instances): whether a set
// exists or holds a test, adding and removing tests, creating sets, the fields
// of sets and instances, and their lists.
#include <string>
#include <string_view>

#include "exports/field_size_export.h"
#include "exports/list_cursor.h"
#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/clock.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kxapi.h"
#include "lookups/field_lookups.h"
#include "lookups/instance_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/session_objects.h"
#include "lookups/test_set_lookup.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/kx_messages.h"
#include "translate/translate.h"

namespace {

// The default course: the last error text is cleared first, and without a connection the body does
// not run and the export answers 1.
const ExportCourse kTestSetCourse{};
// For bodies that decide both points themselves: the error text is kept on entry, and the body
// runs even with a null connection, so it must not use the connection unchecked.
const ExportCourse kTestSetOwnCourse{.clearsLastError = false, .needsConnection = false};
// The object model's general failure (low 16 bits of the code), which the field
// write tries twice.
constexpr int kTestSetGeneralError = 1002;
// The wait also follows the second failure, because it comes before the attempt check. Two general
// failures therefore take at least 2 x 500 ms, with the module lock held throughout.
constexpr DWORD kTestSetRetryWaitMs = 500;

// A test-set argument read and looked up.
struct TestSetTarget {
  // May still carry a folder path before the last backslash; KxAPI_GetTestInCycleValue cuts it
  // off.
  std::u16string name;
  // Stays VT_EMPTY unless the argument parser fills it. InstanceOf and the removal test for
  // exactly that to choose between the designator and the test key.
  _variant_t designator;
  // Below 0 means that no such set was found; callers must check this before passing the id to
  // TestSetItem or InstancesOf.
  int32_t id = -1;
};

// Parsing comes first because the id is looked up by the parsed name, not by the raw argument. An
// unknown set is reported only through the id, so each caller chooses its own answer. Exports that
// concern a set without a test pass -1 as testKey.
TestSetTarget LookUpTestSet(const char* argument, int32_t testKey) {
  TestSetTarget target;
  ParseTestSetArgument(PCharToStr(argument), testKey, target.name, target.designator);
  target.id = get_cycle_id(target.name);
  return target;
}

// The last error text of an unknown test set: "Wrong TestSet name", the
// separator and the name.
int32_t WrongTestSet(const TestSetTarget& target, std::u16string_view separator = u":") {
  // Only the fixed phrase is translated; the name is appended as parsed. Untranslated, a set
  // "Night" gives "Wrong TestSet name:Night", or "Wrong TestSet name: Night" with the separator of
  // KxAPI_SetCycleValue.
  FlatApi().lastError = TranslateStr(u"Wrong TestSet name") + std::u16string(separator) + target.name;
  return 2;
}

// Fetches the set through the connection's factory on every call; nothing is cached between calls.
CComPtr<IDispatch> TestSetItem(IDispatch* connection, int32_t id) {
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  return LateObjectOf(LateMethod(sets, u"Item", {LateArg(id)}));
}

// This factory belongs to the one set, so items taken from it are that set's instances. The
// temporary set pointer lives until the end of the full expression, which keeps the set referenced
// while its factory is read.
CComPtr<IDispatch> InstancesOf(IDispatch* connection, int32_t id) {
  return LateObjectOf(LateGet(TestSetItem(connection, id), u"TSTestFactory"));
}

// The instance of the test in the set: by the designator when the argument
// named one, else by key.
CComPtr<IDispatch> InstanceOf(IDispatch* instances, const TestSetTarget& target, int32_t testKey) {
  const bool byDesignator = target.designator.vt != VT_EMPTY;
  return LateObjectOf(LateMethod(instances, u"Item", {byDesignator ? target.designator : LateArg(testKey)}));
}

// An execution date or time given as blanks writes nothing.
bool BlankExecutionField(std::u16string_view field, std::u16string_view value) {
  // Both conditions must hold: "TC_EXEC_DATE" with "  " is skipped, while "TC_STATUS" with "  " is
  // still written.
  return (SameText(field, u"TC_EXEC_DATE") || SameText(field, u"TC_EXEC_TIME")) && TrimDBCS(value).empty();
}

// One complete attempt, from the look-up to the Post, so that a retry starts again with fresh
// objects. The value is taken by copy because a status is replaced before it is written.
int32_t SetInstanceField(IDispatch* connection, const char* cycleName, int32_t testKey, const std::u16string& field,
                         std::u16string value) {
  const TestSetTarget target = LookUpTestSet(cycleName, testKey);
  if (target.id < 0) return WrongTestSet(target);
  const bool status = SameText(field, u"TC_STATUS");
  if (status) {
    value = StatusToEnglish(value);
    // The flush comes before the instance is fetched and refreshed, so that the Refresh below
    // reads the state left by the flushed steps.
    if (Session().currentRun) Session().currentRun->flush_steps();
  }
  CComPtr<IDispatch> instance = InstanceOf(InstancesOf(connection, target.id), target, testKey);
  // Must stay ahead of the write: a refresh after it could replace the new value before Post has
  // saved it.
  if (status) LateMethod(instance, u"Refresh");
  // Field is an indexed property: the value comes first, and the field name in braces is the
  // index.
  LatePut(instance, u"Field", LateArg(value), {LateArg(field)});
  LateMethod(instance, u"Post");
  return 0;
}

// Up to two attempts; a general failure of the object model waits and tries
// again, and after the second answers 2 with an empty text. Any other failure
// ends at once with its message.
int32_t SetInstanceFieldTwice(IDispatch* connection, const char* cycleName, int32_t testKey, const char* fieldName,
                              const char* value) {
  const std::u16string field = PCharToStr(fieldName);
  // No loop condition is needed: an attempt either returns or throws, and a second general failure
  // returns below.
  for (int attempt = 1;; ++attempt) {
    try {
      return SetInstanceField(connection, cycleName, testKey, field, PCharToStr(value));
    } catch (const _com_error& failure) {
      // Only the low 16 bits count, so 0x800403EA matches (0x03EA is 1002) whatever its severity
      // and facility. The rethrow reaches RunExport, which records the message and answers 2. An
      // unknown set is a normal return of 2 and is not tried again.
      if (HRESULT_CODE(failure.Error()) != kTestSetGeneralError) throw;
      Sleep(kTestSetRetryWaitMs);
      if (attempt == 2) {
        FlatApi().lastError.clear();
        return 2;
      }
    }
  }
}

}  // namespace

KXAPI int32_t KxAPI_SetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName,
                                        const char* value) {
  return RunExportOr(
      kTestSetOwnCourse,
      [&](OldServerBackEnd& old) { return old.KxAPI_SetTestInCycleValue(cycleName, testKey, fieldName, value); },
      [&](IDispatch* connection) {
        // Checked before the error text is cleared and before the connection is tested, so a blank
        // date or time answers 0 even without a connection and leaves an earlier error text in
        // place.
        if (BlankExecutionField(PCharToStr(fieldName), PCharToStr(value))) return 0;
        FlatApi().lastError.clear();
        // The course lets a null connection through, so the usual answer 1 has to be given here.
        if (!connection) return 1;
        return SetInstanceFieldTwice(connection, cycleName, testKey, fieldName, value);
      });
}

// Answers 0 when the set holds the test, -1 when it does not and 2 when the set is unknown, so
// callers can tell a missing test from a missing set.
KXAPI int32_t KxAPI_TestInCycleExists(const char* cycleName, int32_t testKey) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_TestInCycleExists(cycleName, testKey); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, testKey);
        if (target.id < 0) return WrongTestSet(target);
        int32_t count = 0;
        // With version 720 the count comes from a filtered list of the set's own instances; with
        // other versions CountTestInstances supplies it.
        if (FlatApi().version == 720) {
          CComPtr<IDispatch> filter = LateObjectOf(LateGet(InstancesOf(connection, target.id), u"Filter"));
          // The filter takes its condition as text, so key 57 is passed as "57".
          LatePut(filter, u"Filter", LateArg(NumberText(testKey)), {LateArg(u"TC_TEST_ID")});
          count = LateInt(LateGet(LateObjectOf(LateMethod(filter, u"NewList")), u"Count"));
        } else {
          count = CountTestInstances(target.id, testKey);
        }
        // Several instances of one test still answer 0: a count of 2 gives 0, and a count of 0
        // gives -1.
        return count > 0 ? 0 : -1;
      });
}

KXAPI int32_t KxAPI_AddTestToCycle(const char* cycleName, int32_t testKey, const char* testerName) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_AddTestToCycle(cycleName, testKey, testerName); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, testKey);
        if (target.id < 0) return WrongTestSet(target);
        CComPtr<IDispatch> instance =
            LateObjectOf(LateMethod(InstancesOf(connection, target.id), u"AddItem", {LateArg(testKey)}));
        // The tester name is set before Post, so both are saved together.
        LatePut(instance, u"Field", LateArg(PCharToStr(testerName)), {LateArg(u"TC_TESTER_NAME")});
        LateMethod(instance, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_DeleteTestFromCycle(const char* cycleName, int32_t testKey) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_DeleteTestFromCycle(cycleName, testKey); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, testKey);
        if (target.id < 0) return WrongTestSet(target);
        // The same choice as in InstanceOf: the designator picks out a particular instance, and
        // without one the test key is used.
        const bool byDesignator = target.designator.vt != VT_EMPTY;
        LateMethod(InstancesOf(connection, target.id), u"RemoveItem",
                   {byDesignator ? target.designator : LateArg(testKey)});
        return 0;
      });
}

KXAPI int32_t KxAPI_GetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName, char* value) {
  return RunExportOr(
      kTestSetCourse,
      [&](OldServerBackEnd& old) { return old.KxAPI_GetTestInCycleValue(cycleName, testKey, fieldName, value); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, testKey);
        if (target.id < 0) return WrongTestSet(target);
        const std::u16string field = PCharToStr(fieldName);
        // Answered from the parsed argument without fetching the instance, though the set must
        // exist. "Root\Night\Smoke" gives "Smoke"; a name without a backslash is returned whole.
        if (SameText(field, u"TC_CYCLE")) {
          // The set's own name, without the folder path before it, as the
          // caller wrote it.
          const size_t slash = target.name.rfind(u'\\');
          WriteBuffer1024(value, slash == std::u16string::npos ? target.name : target.name.substr(slash + 1));
          return 0;
        }
        CComPtr<IDispatch> instances = InstancesOf(connection, target.id);
        std::u16string column;
        // The caller may give a field's label; the look-up turns it into the column name used for
        // the read. The variant holds its own reference to the factory, so `instances` stays valid
        // for InstanceOf.
        ResolveFieldLabel(_variant_t(static_cast<IDispatch*>(instances)), field, u"TC_", column);
        CComPtr<IDispatch> instance = InstanceOf(instances, target, testKey);
        // Refreshed before the read, so that the value is not a stale one held by the object.
        LateMethod(instance, u"Refresh");
        WriteBuffer1024(value, LateText(LateGet(instance, u"Field", {LateArg(column)})));
        return 0;
      });
}

// The size depends on the table and field alone, so no set is looked up, but the course still
// requires a connection.
KXAPI int32_t KxAPI_GetTestInCycleFieldSize(const char* fieldName, int32_t* fieldSize) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetTestInCycleFieldSize(fieldName, fieldSize); },
      [&](IDispatch*) { return WriteFieldSize(u"TESTCYCL", fieldName, fieldSize); });
}

// Passes the query on to the test-list export. Calling one export from another's body is possible
// because the module lock is a recursive mutex.
KXAPI int32_t KxAPI_CreateTestInCycleList(const char* sql, int32_t* listSize) {
  return RunExportOr(
      kTestSetOwnCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateTestInCycleList(sql, listSize); },
      [&](IDispatch*) { return KxAPI_CreateTestList(sql, listSize); });
}

KXAPI int32_t KxAPI_TestInCycleListMove(int32_t direction, int32_t* testKey) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_TestInCycleListMove(direction, testKey); },
      [&](IDispatch*) {
        // The cursor moves before the pointer is checked, so a null testKey still advances the
        // list. If the move or the read throws, *testKey is left unchanged.
        const int32_t key = CursorFieldInt(MoveListCursor(direction), u"TC_TEST_ID");
        if (testKey) *testKey = key;
        return 0;
      });
}

KXAPI int32_t KxAPI_CycleExists(const char* cycleName) {
  // An unknown set is an ordinary answer here, -1, and no error text is written for it.
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CycleExists(cycleName); },
      [&](IDispatch*) { return LookUpTestSet(cycleName, -1).id < 0 ? -1 : 0; });
}

KXAPI int32_t KxAPI_CreateCycle(const char* cycleName) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateCycle(cycleName); },
      [&](IDispatch* connection) {
        std::u16string name;
        _variant_t designator;
        // Only parsed, not looked up, since the set need not exist yet. The designator is required
        // by the call but not used afterwards.
        ParseTestSetArgument(PCharToStr(cycleName), -1, name, designator);
        CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
        _variant_t none;
        // A default _variant_t is VT_EMPTY, which automation treats differently from Null, so the
        // type is set explicitly.
        none.vt = VT_NULL;
        CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"AddItem", {none}));
        // The name has to be set before Post, which saves the new set.
        LatePut(set, u"Name", LateArg(name));
        LateMethod(set, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_SetCycleValue(const char* cycleName, const char* fieldName, const char* value) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_SetCycleValue(cycleName, fieldName, value); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, -1);
        if (target.id < 0) return WrongTestSet(target, u": ");
        CComPtr<IDispatch> set = TestSetItem(connection, target.id);
        // The field name goes in as the caller wrote it, without the label look-up that
        // KxAPI_GetCycleValue makes.
        LatePut(set, u"Field", LateArg(PCharToStr(value)), {LateArg(PCharToStr(fieldName))});
        LateMethod(set, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_GetCycleValue(const char* cycleName, const char* fieldName, char* value) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetCycleValue(cycleName, fieldName, value); },
      [&](IDispatch* connection) {
        const TestSetTarget target = LookUpTestSet(cycleName, -1);
        if (target.id < 0) return WrongTestSet(target);
        std::u16string column;
        // Labels of set fields are resolved against the set factory with the prefix CY_, where
        // instance fields use TC_.
        ResolveFieldLabel(LateGet(connection, u"TestSetFactory"), PCharToStr(fieldName), u"CY_", column);
        WriteBuffer1024(value, LateText(LateGet(TestSetItem(connection, target.id), u"Field", {LateArg(column)})));
        return 0;
      });
}

KXAPI int32_t KxAPI_GetCycleFieldSize(const char* fieldName, int32_t* fieldSize) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetCycleFieldSize(fieldName, fieldSize); },
      [&](IDispatch*) { return WriteFieldSize(u"CYCLE", fieldName, fieldSize); });
}

KXAPI int32_t KxAPI_CreateCycleList(const char* sql, int32_t* listSize) {
  // Takes the same route as KxAPI_CreateTestInCycleList; what the rows mean is decided by which
  // move export reads them and the column it asks for.
  return RunExportOr(
      kTestSetOwnCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateCycleList(sql, listSize); },
      [&](IDispatch*) { return KxAPI_CreateTestList(sql, listSize); });
}

KXAPI int32_t KxAPI_CycleListMove(int32_t direction, char* cycleName) {
  return RunExportOr(
      kTestSetCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CycleListMove(direction, cycleName); },
      [&](IDispatch*) {
        IDispatch* records = MoveListCursor(direction);
        // At most 254 bytes of the name arrive; a longer one is cut at a whole UTF-8 character.
        WriteBuffer256(cycleName, LateText(LateGet(records, u"FieldValue", {LateArg(u"CY_CYCLE")})));
        return 0;
      });
}

// Served without the old-server back end.
KXAPI int32_t KxAPI_CycleIDListMove(int32_t direction, int32_t* cycleId) {
  return RunExport(kTestSetCourse, [&](IDispatch*) {
    // Moves through the same MoveListCursor as KxAPI_CycleListMove, so mixing the two calls steps
    // on through the list instead of reading one row twice.
    const int32_t id = CursorFieldInt(MoveListCursor(direction), u"CY_CYCLE_ID");
    if (cycleId) *cycleId = id;
    return 0;
  });
}
