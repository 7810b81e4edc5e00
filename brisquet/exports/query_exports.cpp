// SQL queries answered as field-record texts, the lock query of the servers above 920, and BLOB
// fields.
#include <algorithm>
#include <string>
#include <string_view>

#include "exports/test_set_path.h"
#include "frame/caller_buffer.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kx/com/comptr.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/name_value_list.h"
#include "lookups/query.h"
#include "lookups/session_objects.h"
#include "framework_seams.h"
#include "records/kx_file_rec.h"
#include "text/exceptions.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/translate.h"

// The name is read outside the try, so an unreadable name fails the caller, while an unreadable
// folder only becomes "Unattached". Id 0 gets no folder part: a set "Smoke" gives "Smoke" for id
// 0, and "Root\Nightly\Smoke" for another id whose folder path is "Root\Nightly".
std::u16string TestSetPathText(IDispatch* testSet, int32_t id) {
  const std::u16string name = LateText(LateGet(testSet, u"Name"));
  if (id == 0) return name;
  std::u16string folder;
  try {
    folder = LateText(LateGet(LateObjectOf(LateGet(testSet, u"TestSetFolder")), u"Path"));
  } catch (...) {
    folder = u"Unattached";
  }
  return folder + u"\\" + name;
}

namespace {

const ExportCourse kQueryCourse{};
// Leaves clearing the last error and handling a missing connection to the export body, because
// giving a stored lock answer again does neither.
const ExportCourse kQueryOwnCourse{.clearsLastError = false, .needsConnection = false};

constexpr std::u16string_view kCyclesOfTest = u"select tc_cycle from testcycl where tc_test_id =";
constexpr std::u16string_view kLockQuery = u"SELECT LK_USER, LK_CLIENT_MACHINE_NAME FROM LOCKS WHERE LK_OBJECT_KEY = '";
constexpr std::u16string_view kComponentLock = u"' AND LK_OBJECT_TYPE = 'COMPONENT'";
constexpr std::u16string_view kTestLock = u"' AND LK_OBJECT_TYPE = 'TEST'";
// The column type whose texts are answered by their length unless full BLOB texts are asked for.
constexpr int32_t kBlobColumnType = 4;

bool NoText(const char* sql) { return !sql || !*sql; }

void EmptyText(char* buffer) {
  if (buffer) *buffer = '\0';
}
void SetIfGiven(int32_t* value, int32_t number) {
  if (value) *value = number;
}

// The query of the test sets that hold a test, rewritten for the server: `marked` when the answer's
// test-set ids are to become paths. A text of another form stays.
std::u16string RewriteCyclesQuery(const std::u16string& query, bool& marked) {
  marked = false;
  const std::u16string lower = LowerCaseFileName(query);
  const size_t order = lower.find(u"order");
  // Only a text with the known prefix, an "order" after it and no "and" is rewritten. An "and"
  // would mean a further condition, which the fixed statements below would lose.
  if (lower.find(kCyclesOfTest) == std::u16string::npos || order == std::u16string::npos ||
      lower.find(u"and") != std::u16string::npos || order < kCyclesOfTest.size()) {
    return query;
  }
  // Positions found in the lowercased copy are applied to the original, so both must have the same
  // length, and the prefix must stand at the start. In "select tc_cycle from testcycl where
  // tc_test_id = 15 order by tc_cycle" the prefix has 48 characters and "order" is at 52, so the
  // cut is " 15 " and the id "15".
  const std::u16string id =
      TrimDBCS(std::u16string_view(query).substr(kCyclesOfTest.size(), order - kCyclesOfTest.size()));
  if (!From800(FlatApi().version)) {
    return u" SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + id +
           u" AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CYCLE.CY_CYCLE";
  }
  // From 800 the set id is selected as a second column, since WritePaths needs it to find the test
  // set; the rows are then ordered by id instead of by name.
  marked = true;
  return u" SELECT CY_CYCLE,CY_CYCLE_ID FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + id +
         u" AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY CY_CYCLE,CY_CYCLE_ID ORDER BY CYCLE.CY_CYCLE_ID";
}

_variant_t Column(IDispatch* records, int32_t index) { return LateGet(records, u"FieldValue", {LateArg(index)}); }

// Column 1 of every record becomes its test set's path and column 2 the text -1; a record whose test
// set cannot be read keeps its texts, and its failure is the last error text.
void WritePaths(IDispatch* connection, IDispatch* records, int32_t count) {
  CComPtr<IDispatch> sets = LateObjectOf(LateGet(connection, u"TestSetFactory"));
  for (int32_t position = 0; position < count; ++position) {
    try {
      LatePut(records, u"Position", LateArg(position));
      // The id has to be read before the column that holds it is overwritten with "-1" below.
      const int32_t id = LateInt(Column(records, 1));
      CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(id)}));
      LateMethod(set, u"Refresh");
      const std::u16string path = TestSetPathText(set, id);
      // Both values are written into the record set itself, so they are still there when the same
      // set is answered again; the "-1" is the mark LastColumn looks for then.
      LatePut(records, u"FieldValue", LateArg(path), {LateArg(0)});
      LatePut(records, u"FieldValue", LateArg(u"-1"), {LateArg(1)});
    } catch (...) {
      FlatApi().lastError = GetExceptionMessage();
    }
  }
}

// The last column described and written: only the path column once the paths are written.
int32_t LastColumn(IDispatch* records, bool marked) {
  if (marked) return 0;
  const int32_t columns = LateInt(LateGet(records, u"ColCount"));
  // When an earlier answer is given again, `marked` is false, so a rewritten set is recognised by
  // a second column CY_CYCLE_ID that holds "-1". The first record decides for the whole set.
  if (columns >= 2 && SameText(LateText(LateMethod(records, u"ColName", {LateArg(1)})), u"CY_CYCLE_ID")) {
    LatePut(records, u"Position", LateArg(0));
    if (LateText(Column(records, 1)) == u"-1") return 0;
  }
  return columns - 1;
}

// The query of the servers up to version 920 answered into the texts; false when the answer had no
// records (the export then writes no end marker).
bool AnswerQuery(IDispatch* connection, const char* sql, int32_t* maxRecCount, bool fullBlobs, char* outStructure,
                 char* outData, int32_t* dataLength, int32_t* structureLength) {
  bool marked = false;
  CComPtr<IDispatch> records;
  if (!NoText(sql)) {
    records = ExecuteQuery(connection, RewriteCyclesQuery(PCharToStr(sql), marked));
    // Stored before any row is read, so that a later call with an empty sql can answer the same
    // records again. It is the cursor the list-move exports walk, so a query here also replaces
    // their list.
    FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(records));
  } else {
    records = LateObjectOf(FlatApi().listCursor);
    if (!records) throw Exception(u"There is no query answer to give again.");
  }
  const int32_t count = RecordCount(records);
  if (marked && count >= 1) WritePaths(connection, records, count);
  // An answer without records is still a success: counts and lengths become 0, the texts become
  // empty, and the caller returns 0.
  if (count <= 0) {
    SetIfGiven(maxRecCount, 0);
    EmptyText(outStructure);
    EmptyText(outData);
    SetIfGiven(structureLength, 0);
    SetIfGiven(dataLength, 0);
    return false;
  }
  // The caller's limit must be read before the same variable receives the full count: with 200
  // records and *maxRecCount 50, 50 rows are written and 200 is reported. A null or negative limit
  // gives all rows; a limit of 0 gives the structure and no rows.
  const int32_t rows = maxRecCount && *maxRecCount >= 0 ? std::min(*maxRecCount, count) : count;
  SetIfGiven(maxRecCount, count);
  const int32_t last = LastColumn(records, marked);

  TKxFileRec structure;
  structure.SetText(u"");
  LatePut(records, u"Position", LateArg(0));
  for (int32_t column = 0; column <= last; ++column) {
    const std::u16string name = LateText(LateMethod(records, u"ColName", {LateArg(column)}));
    const int32_t type = LateInt(LateMethod(records, u"ColType", {LateArg(column)}));
    const int32_t size = LateInt(LateMethod(records, u"ColSize", {LateArg(column)}));
    // Fields are numbered from 1 while columns count from 0: column 0 named TS_NAME with type 4
    // and size 100 becomes field 1, "TS_NAME : 4 : 100".
    structure.AddValue(NumberText(column + 1), name + u" : " + NumberText(type) + u" : " + NumberText(size));
  }
  structure.WriteRecord();
  WriteSizedBuffer(outStructure, structureLength, structure.GetText());

  TKxFileRec data;
  data.SetText(u"");
  for (int32_t row = 0; row < rows; ++row) {
    LatePut(records, u"Position", LateArg(row));
    // One record object serves all rows, so the values of the previous row are cleared before the
    // next is filled.
    data.ClearRecord();
    for (int32_t column = 0; column <= last; ++column) {
      std::u16string text = LateText(Column(records, column));
      if (!fullBlobs && LateInt(LateMethod(records, u"ColType", {LateArg(column)})) == kBlobColumnType) {
        // This length counts UTF-16 units of the text, not the bytes it would take in the caller's
        // buffer.
        text = NumberText(static_cast<int32_t>(text.size()));
      }
      data.AddValue(NumberText(column + 1), text);
    }
    data.WriteRecord();
  }
  WriteSizedBuffer(outData, dataLength, data.GetText());
  return true;
}

// The lock query of the servers above 920: who holds the lock of a test or a business component.
int32_t AnswerLockQuery(IDispatch* connection, const char* sql, int32_t* maxRecCount, char* outData,
                        int32_t* dataLength) {
  FlatApiState& state = FlatApi();
  // An empty sql skips the lookup, and with it the need for a connection, and gives the stored
  // answer again. A refused or failed lookup leaves the earlier stored answer in place.
  if (!NoText(sql)) {
    state.lastError.clear();
    const std::u16string query = PCharToStr(sql);
    const size_t component = query.find(kComponentLock);
    const size_t test = query.find(kTestLock);
    const size_t end = component != std::u16string::npos ? component : test;
    // 73 is the length of kLockQuery, so a text that starts with it has its key from there to the
    // closing quote: for key 15, `end` is 75 and the key is the 2 characters "15". The check
    // against 73 keeps the unsigned `end - 73` from wrapping. The component ending is preferred
    // when both are found.
    if (query.find(kLockQuery) == std::u16string::npos || end == std::u16string::npos || end < 73) {
      state.lastError = DeprecationMessage(u"KxAPI_RunQuery");
      return 2;
    }
    if (!connection) return 1;
    try {
      const std::u16string key = query.substr(73, end - 73);
      int32_t number = 0;
      // A key that reads as a 32-bit number is passed to Item as a number, any other as text.
      const _variant_t keyArg = TryStrToInt(key, number) ? LateArg(number) : LateArg(key);
      CComPtr<IDispatch> factory =
          LateObjectOf(LateGet(connection, component != std::u16string::npos ? u"ComponentFactory" : u"TestFactory"));
      CComPtr<IDispatch> object = LateObjectOf(LateMethod(factory, u"Item", {keyArg}));
      if (!object) throw Exception(u"The object of the lock query was not found.");
      CComPtr<IBaseField> fields;
      // QueryInterface hands over a counted reference; the CComPtr releases it, also when a later
      // step throws.
      HRESULT hr = object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&fields));
      if (FAILED(hr) || !fields) _com_issue_error(FAILED(hr) ? hr : E_NOINTERFACE);
      VARIANT_BOOL locked = VARIANT_FALSE;
      hr = fields->get_IsLocked(&locked);
      if (FAILED(hr)) _com_issue_error(hr);
      std::u16string answer;
      if (locked) {
        CComPtr<IObjectLockingSupport2> holder;
        hr = object->QueryInterface(KxIidOf<IObjectLockingSupport2>(), reinterpret_cast<void**>(&holder));
        if (FAILED(hr) || !holder) throw Exception(u"IObjectLockingSupport2 interface point doesn't exist");
        _bstr_t user, machine;
        // The two _bstr_t objects receive the returned strings directly and free them when they go
        // out of scope.
        hr = holder->GetLockParams(user.GetAddress(), machine.GetAddress());
        if (FAILED(hr)) _com_issue_error(hr);
        TKxFileRec record;
        record.SetText(u"");
        record.AddValue(u"1", LateText(_variant_t(user)));
        record.AddValue(u"2", LateText(_variant_t(machine)));
        record.WriteRecord();
        answer = record.GetText();
      }
      // An object that is not locked stores an empty text, which is reported as 0 records with
      // code 0. A held lock stores one record: field 1 the user, field 2 the machine.
      state.lockAnswer = answer;
    } catch (...) {
      // Caught here and not left to the export boundary, so that *dataLength can be set to 0 as
      // well. *maxRecCount keeps the caller's value.
      export_boundary::RecordFailure();
      SetIfGiven(dataLength, 0);
      return 2;
    }
  }
  WriteSizedBuffer(outData, dataLength, state.lockAnswer);
  SetIfGiven(maxRecCount, state.lockAnswer.empty() ? 0 : 1);
  return 0;
}

}  // namespace

// Above version 920 only the lock query is answered, and outStructure, structureLength and
// fullBlobs are not touched. Otherwise the old server's back end goes first, then the connection.
// The result is 0 for an answer, even an empty one, 1 without a connection and 2 for a failure.
KXAPI int32_t KxAPI_RunQuery(const char* sql, int32_t* maxRecCount, int32_t fullBlobs, char* outStructure,
                             char* outData, int32_t* dataLength, int32_t* structureLength) {
  return RunExport(kQueryOwnCourse, [&](IDispatch* connection) {
    if (Above920(FlatApi().version)) return AnswerLockQuery(connection, sql, maxRecCount, outData, dataLength);
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(u"RunQuery" + PCharToStr(sql));
    if (FlatApi().oldServer) {
      OldServerBackEnd* backEnd = OldServer();
      return backEnd ? backEnd->KxAPI_RunQuery(sql, maxRecCount, fullBlobs, outStructure, outData, dataLength,
                                               structureLength)
                     : export_boundary::NoBackEnd();
    }
    // The query sees the steps the current run still holds.
    if (Tcurr_run* run = Session().currentRun.get()) run->flush_steps();
    // Cleared after the flush, so no text from before the query remains. A record that WritePaths
    // could not handle may still leave a text here although the result is 0.
    FlatApi().lastError.clear();
    int32_t result = 1;
    if (connection) {
      try {
        if (!AnswerQuery(connection, sql, maxRecCount, fullBlobs != 0, outStructure, outData, dataLength,
                         structureLength)) {
          return 0;
        }
        result = 0;
      } catch (...) {
        export_boundary::RecordFailure();
        result = 2;
      }
    }
    log.LogEnd(u"RunQuery");
    return result;
  });
}

KXAPI int32_t KxAPI_RunQueryEx(const char* sql, int32_t* recCount, int32_t withFullBlob, char* outStructure,
                               char* outData, int32_t* dataSize, int32_t* structureSize, const char* params,
                               int32_t* rowsAffected) {
  return RunExportOr(
      kQueryOwnCourse,
      [&](OldServerBackEnd& old) {
        return old.KxAPI_RunQueryEx(sql, recCount, withFullBlob, outStructure, outData, dataSize, structureSize,
                                    params, rowsAffected);
      },
      [&](IDispatch*) {
        // Parameters are passed on only to the old server's back end; here a non-empty text is
        // refused before any query runs.
        if (!NoText(params)) {
          FlatApi().lastError = TranslateStr(u"Parameterized query is not supported.Please use Marvalis instead.");
          return 2;
        }
        SetIfGiven(rowsAffected, 0);
        // Goes through the full export, so the version choice, the step flush and the repeat on an
        // empty sql hold here too.
        return KxAPI_RunQuery(sql, recCount, withFullBlob, outStructure, outData, dataSize, structureSize);
      });
}

KXAPI int32_t KxAPI_GetBLOBField(const char* tableName, const char* fieldName, const char* whereCondition,
                                 int32_t blobSize, char* value) {
  return RunExportOr(
      kQueryCourse,
      [&](OldServerBackEnd& old) {
        return old.KxAPI_GetBLOBField(tableName, fieldName, whereCondition, blobSize, value);
      },
      [&](IDispatch* connection) {
        // The three texts become parts of the statement as they stand, so the caller must already
        // have quoted the literals in the condition.
        CComPtr<IDispatch> records =
            ExecuteQuery(connection, u" SELECT " + PCharToStr(fieldName) + u" FROM " + PCharToStr(tableName) +
                                         u" WHERE " + PCharToStr(whereCondition));
        // A condition that matches no row ends here too, with the same message as a wrong name.
        if (RecordCount(records) < 1) {
          FlatApi().lastError = TranslateStr(u"Illegal table or field name");
          return 2;
        }
        LatePut(records, u"Position", LateArg(0));
        // Only the first record counts. A negative size is raised to 0 first, because -1 converted
        // to size_t would become the largest possible limit.
        WriteBufferLimited(value, static_cast<size_t>(std::max(blobSize, 0)), LateText(Column(records, 0)));
        return 0;
      });
}
