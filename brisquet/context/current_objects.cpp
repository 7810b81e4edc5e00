// The objects of a testing tool's context handed out as VARIANTs: the current connection, the test,
// the test set and the run by key, and the server's time.
#include <cstdint>

#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/name_value_list.h"
#include "translate/translate.h"

namespace {

// The current-object exports decide before the connection whether they apply.
const ExportCourse kCurrentObjectCourse{.clearsLastError = false, .needsConnection = false};

// What sets one current-object export apart from another: the version gate, the code answered when
// the gate refuses, the factory to ask and the log texts. The key is appended to `startText`.
struct CurrentObjectKind {
  const char16_t* exportName;
  bool (*gate)(int32_t version);
  int32_t notSupported;
  const char16_t* factory;
  const char16_t* startText;
  const char16_t* endText;
};

// The two gates differ at 720 alone: From720 accepts it and Above720 does not, while 721 passes
// both.
bool From720(int32_t version) { return version >= 720; }
bool Above720(int32_t version) { return version > 720; }

const CurrentObjectKind kCurrentTest{u"KxAPI_CurrentTest", From720, 2, u"TestFactory",
                                     u"KxAPI_CurrentTest with TestKey=", u"KxAPI_CurrentTest"};
const CurrentObjectKind kCurrentTestSet{u"KxAPI_CurrentTestSet", From720, 2, u"TestSetFactory",
                                        u"KxAPI_CurrentTestSet with TestSetKey=", u"KxAPI_CurrentTestSet"};
// The run export has the stricter gate and its own refusal code, so a caller on version 720 gets
// 556 here but an object from the other two.
const CurrentObjectKind kCurrentRun{u"KxAPI_CurrentRun", Above720, 556, u"RunFactory",
                                    u"KxAPI_CurrentRun RunKey=", u"KxAPI_CurrentRun "};

// Frees what the VARIANT held, so the caller must have initialised it. A path that later hands out
// nothing leaves the caller with VT_NULL.
void SetNull(VARIANT* out) {
  if (!out) return;
  VariantClear(out);
  out->vt = VT_NULL;
}

// The object copied into the caller's VARIANT as a new reference.
void HandOut(VARIANT* out, const _variant_t& object) {
  if (!out) return;
  VariantClear(out);
  const HRESULT hr = VariantCopy(out, &object);
  if (FAILED(hr)) _com_issue_error(hr);
}

// The shared body of the three exports by key. It answers 0 with the object, 1 without a
// connection or an open project, 2 when a call raises, and the kind's own code when the version is
// refused.
int32_t CurrentObject(const CurrentObjectKind& kind, int32_t key, VARIANT* out) {
  return RunExport(kCurrentObjectCourse, [&](IDispatch*) -> int32_t {
    FlatApiState& state = FlatApi();
    // Done before the gate, so that a refused call also leaves VT_NULL and not the caller's old
    // object.
    SetNull(out);
    if (!kind.gate(state.version)) {
      state.lastError = TranslateStr(std::u16string(kind.exportName) + u" is not supported");
      return kind.notSupported;
    }
    // Preset to the failure code, so the catch below needs to set just the text.
    int32_t result = 2;
    state.lastError.clear();
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(kind.startText + NumberText(key));
    try {
      IDispatch* connection = CurrentConnection();
      if (!connection) {
        // Here the last error text stays empty, while the closed project below sets one; the code
        // is 1 in both cases.
        result = 1;
      } else if (!LateTruth(LateGet(connection, u"ProjectConnected"))) {
        state.lastError = TranslateStr(u"Connection is not available.");
        log.LogMessage(std::u16string(kind.exportName) + u" no connection available");
        return 1;  // no end marker on this path
      } else {
        CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, kind.factory));
        // The result becomes 0 after the copy, so a failed copy ends in the catch and answers 2.
        HandOut(out, LateMethod(factory, u"Item", {LateArg(key)}));
        result = 0;
      }
    } catch (...) {
      state.lastError = GetExceptionMessage();
    }
    log.LogEnd(kind.endText);
    return result;
  });
}

// Version gate of the two exports below: not supported on an object model below 720.
bool NotSupportedBelow720(const char16_t* exportName) {
  FlatApiState& state = FlatApi();
  if (state.version >= 720) return false;
  state.lastError = TranslateStr(std::u16string(exportName) + u" is not supported");
  return true;
}

}  // namespace

KXAPI int32_t KxAPI_CurrentTest(int32_t testKey, VARIANT* test) { return CurrentObject(kCurrentTest, testKey, test); }

KXAPI int32_t KxAPI_CurrentTestSet(int32_t testSetKey, VARIANT* testSet) {
  return CurrentObject(kCurrentTestSet, testSetKey, testSet);
}

KXAPI int32_t KxAPI_CurrentRun(int32_t runKey, VARIANT* run) { return CurrentObject(kCurrentRun, runKey, run); }

KXAPI int32_t KxAPI_GetCurrentConnection(VARIANT* connection) {
  return RunExport(kCurrentObjectCourse, [&](IDispatch*) -> int32_t {
    SetNull(connection);
    // Must come before the version test, which writes the text. A missing connection therefore
    // answers 2 with an empty text.
    FlatApi().lastError.clear();
    if (NotSupportedBelow720(u"KxAPI_GetCurrentConnection")) return 2;
    if (!CurrentConnection()) return 2;
    // The caller gets another reference to the very object the exports work with, not a connection
    // of its own, so what it changes there is seen by later exports.
    HandOut(connection, FlatApi().connection);
    return 0;
  });
}

KXAPI int32_t KxAPI_GetServerTime(double* serverTime) {
  return RunExport(kCurrentObjectCourse, [&](IDispatch*) -> int32_t {
    // A refused version sets the last error text; a missing connection also answers 2 but leaves
    // the text of an earlier call standing.
    if (NotSupportedBelow720(u"KxAPI_GetServerTime")) return 2;
    IDispatch* connection = CurrentConnection();
    if (!connection) return 2;
    const _variant_t time = LateGet(connection, u"ServerTime");
    _variant_t date;
    // Brings the server's value, whatever its type, to an automation date: days since 30 December
    // 1899 with the time as the fraction, so 2.5 is noon on 1 January 1900. A failed conversion
    // raises before `serverTime` is written.
    const HRESULT hr = VariantChangeType(&date, &time, 0, VT_DATE);
    if (FAILED(hr)) _com_issue_error(hr);
    if (serverTime) *serverTime = date.date;
    return 0;
  });
}
