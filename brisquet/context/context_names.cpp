// Names and folder contents for a testing tool: a test's name, its subject path with its name, the
// test-set name of a test-set argument, and the keys of a subject folder's tests.
#include <cstdint>
#include <string>

#include "exports/test_exports.h"
#include "frame/caller_buffer.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/name_value_list.h"
#include "records/test_set_record.h"
#include "text/string_list.h"
#include "translate/translate.h"

namespace {

const ExportCourse kNameCourse{.needsConnection = false};
// The exports that keep the last error text of an earlier call.
const ExportCourse kKeepsTextCourse{.clearsLastError = false, .needsConnection = false};

constexpr const char16_t* kGetTestNameExport = u"KxAPI_GetTestName";

// The test's Name; raises when the item is no object.
std::u16string TestNameOf(IDispatch* connection, int32_t testKey) {
  CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestFactory"));
  const _variant_t item = LateMethod(factory, u"Item", {LateArg(testKey)});
  if (item.vt != VT_DISPATCH || !item.pdispVal) _com_issue_error(E_NOINTERFACE);
  return LateText(LateGet(item.pdispVal, u"Name"));
}

// The keys of the list's items, in list order, as a VARIANT array of bounds 0 and count - 1.
void PutIdArray(IDispatch* list, VARIANT* out) {
  const int32_t count = LateInt(LateGet(list, u"Count"));
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count > 0 ? static_cast<ULONG>(count) : 0);
  if (!array) _com_issue_error(E_OUTOFMEMORY);
  try {
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IDispatch> item = LateObjectOf(LateMethod(list, u"Item", {LateArg(static_cast<int32_t>(i))}));
      LONG id = LateInt(LateGet(item, u"ID"));
      LONG index = i - 1;
      const HRESULT hr = SafeArrayPutElement(array, &index, &id);
      if (FAILED(hr)) _com_issue_error(hr);
    }
  } catch (...) {
    SafeArrayDestroy(array);
    throw;
  }
  VariantClear(out);
  out->vt = VT_ARRAY | VT_I4;
  out->parray = array;
}

}  // namespace

// A test key whose item is no object fails like any other look-up (answers 2 with the text),
// instead of answering 0 with the caller's buffer unchanged.
KXAPI int32_t KxAPI_GetTestName(int32_t testKey, char* testName) {
  return RunExport(kNameCourse, [&](IDispatch* connection) -> int32_t {
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(kGetTestNameExport);
    log.LogMessage(u"TestKey = " + NumberText(testKey));
    int32_t result = 1;
    try {
      if (connection) {
        WriteBuffer1024(testName, TestNameOf(connection, testKey));
        result = 0;
      }
      log.LogMessage(u"Exception. Name = " + (testName ? PCharToStr(testName) : std::u16string()));
    } catch (...) {
      FlatApi().lastError = TranslateStr(u"Error getting test name");
      log.LogMessage(u"Exception. err_mess = " + FlatApi().lastError);
      result = 2;
    }
    log.LogEnd(kGetTestNameExport);
    return result;
  });
}

KXAPI int32_t KxAPI_GetTestSubjectPathWithName(int32_t testKey, char* path) {
  return RunExport(kNameCourse, [&](IDispatch*) -> int32_t {
    std::u16string subjectPath;
    int32_t result = GetTestSubjectPathText(testKey, subjectPath);
    if (result != 0) return result;
    char name[1024] = {};
    result = KxAPI_GetTestName(testKey, name);
    if (result != 0) return result;
    const std::u16string nameText = PCharToStr(name);
    WriteBuffer1024(path, subjectPath.empty() ? nameText : subjectPath + u"\\" + nameText);
    return 0;
  });
}

KXAPI int32_t KxAPI_GetTSName(const char* testSet, char* testSetName) {
  return RunExport(kKeepsTextCourse, [&](IDispatch*) -> int32_t {
    std::u16string name;
    _variant_t designator;
    ParseTestSetRecord(PCharToStr(testSet), name, designator);
    WriteBuffer1024(testSetName, name);
    return 0;
  });
}

// A missing connection object is not tested first: the first call on it fails with its message.
KXAPI int32_t KxAPI_GetFolderContent(int32_t nodeId, int32_t recursive, VARIANT* tests) {
  return RunExport(kKeepsTextCourse, [&](IDispatch* connection) -> int32_t {
    if (tests) {
      VariantClear(tests);
      tests->vt = VT_NULL;
    }
    CComPtr<IDispatch> tree = LateObjectOf(LateGet(connection, u"TreeManager"));
    CComPtr<IDispatch> node = LateObjectOf(LateMethod(tree, u"NodeById", {LateArg(nodeId)}));
    CComPtr<IDispatch> list;
    if (recursive != 0) {
      const std::u16string folder = LateText(LateGet(node, u"Path"));
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestFactory"));
      CComPtr<IDispatch> filter = LateObjectOf(LateGet(factory, u"Filter"));
      LatePut(filter, u"Filter", LateArg(u"^" + folder + u"^"), {LateArg(u"TS_SUBJECT")});
      list = LateObjectOf(LateMethod(filter, u"NewList"));
    } else {
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(node, u"TestFactory"));
      list = LateObjectOf(LateMethod(factory, u"NewList", {LateArg(u"")}));
    }
    if (!tests) _com_issue_error(E_POINTER);
    PutIdArray(list, tests);
    return 0;
  });
}
