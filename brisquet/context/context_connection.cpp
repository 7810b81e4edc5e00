/*
 * Keeps a second connection object beside the current one and hands out test instances from it.
 * EnsureContextConnection checks that the current connection has an open project, makes the object
 * from the connection class table and opens the project with the stored names. The object then
 * stays in the flat state and is reused until it is released. The export has to call
 * EnsureContextConnection before it walks from the test set to the instance, since that walk
 * starts at the stored object.
 */
#include "context/context_connection.h"

#include <string>

#include "connection/connection_activation.h"
#include "connection/connection_classes.h"
#include "connection/connection_object.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "kxapi.h"
#include "lookups/instance_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/test_set_lookup.h"
#include "settings/settings.h"
#include "text/string_list.h"
#include "translate/translate.h"

namespace {

const ExportCourse kContextCourse{.clearsLastError = false, .needsConnection = false};

// Read anew for each object made; a missing setting or a text other than "1" gives false.
bool ContextLocalServerOnly() {
  std::u16string value;
  return ReadIniSetting(u"?zel_surrogateprocess?", u"Enable", value) && value == u"1";
}

// The classes of the connection table in order, the first that can be made and initialised for the
// stored server; the texts of those that failed gathered in `failures`. Null when none could.
CComPtr<IDispatch> CreateContextConnection(std::u16string& failures) {
  const bool localServerOnly = ContextLocalServerOnly();
  for (int attempt = 1; attempt <= kConnectionClassCount; ++attempt) {
    try {
      return CreateConnectionOfClass(attempt, FlatApi().serverName, u"", localServerOnly);
    } catch (...) {
      if (attempt > 1) failures += u"\r\n\r\n";
      failures += ConnectionClassOf(attempt).failurePrefix + GetExceptionMessage();
    }
  }
  return nullptr;
}

// Opens the stored project on a fresh object. Errors are not caught here: they reach
// EnsureContextConnection, which then drops the object.
void OpenContextProject(IDispatch* context) {
  const FlatApiState& state = FlatApi();
  // The older call has no place for a domain, so the stored domain name is passed just to
  // ConnectProjectEx, as its first argument.
  if (!From750(state.version)) {
    LateMethod(context, u"ConnectProject",
               {LateArg(state.projectName), LateArg(state.userName), LateArg(BuildPasswordArgument())});
    return;
  }
  LateMethod(context, u"ConnectProjectEx",
             {LateArg(state.domainName), LateArg(state.projectName), LateArg(state.userName),
              LateArg(BuildPasswordArgument())});
  if (From800(state.version)) {
    LatePut(context, u"IgnoreHtmlFormat", LateTruthArg(true));
    LatePut(context, u"KeepConnection", LateTruthArg(true));
  }
}

// The designator (test key, instance) of the factory's Item.
_variant_t InstanceDesignator(int32_t testKey, int32_t instance) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  if (!array) _com_issue_error(E_OUTOFMEMORY);
  _variant_t designator;
  // The variant owns the array from here on, so an error raised in the loop below still frees it.
  designator.vt = VT_ARRAY | VT_VARIANT;
  designator.parray = array;
  // The order is the meaning: test key 15 with instance 2 gives the array {15, 2}.
  const LONG values[] = {testKey, instance};
  for (LONG i = 0; i < 2; ++i) {
    _variant_t element(values[i]);
    const HRESULT hr = SafeArrayPutElement(array, &i, &element);
    if (FAILED(hr)) _com_issue_error(hr);
  }
  return designator;
}

}  // namespace

// VariantClear gives back the reference and leaves VT_EMPTY, the state in which
// EnsureContextConnection makes a new object.
void ReleaseContextConnection() noexcept { VariantClear(&FlatApi().contextConnection); }

// A failed project opening after a class was made fails with the gathered texts and the opening's
// own message, so that the caller learns why.
int32_t EnsureContextConnection() {
  FlatApiState& state = FlatApi();
  state.lastError.clear();
  IDispatch* current = CurrentConnection();
  // The null test must stay first, because the late-bound reads after it need an object. When the
  // current connection has lost its project, the context object is dropped too, and a later call
  // makes one for the connection then current.
  if (!current || !LateTruth(LateGet(current, u"Connected")) || !LateTruth(LateGet(current, u"ProjectConnected"))) {
    ReleaseContextConnection();
    state.lastError = TranslateStr(u"Connection is not available.");
    return 1;
  }
  // A filled slot is enough for reuse, so code that changes the stored server or project must call
  // ReleaseContextConnection first.
  if (state.contextConnection.vt != VT_EMPTY) return 0;
  std::u16string failures;
  CComPtr<IDispatch> context = CreateContextConnection(failures);
  if (!context) {
    state.lastError = failures;
    return 2;
  }
  // Stored before the project is opened, so the catch below has to release it; otherwise the next
  // call would reuse an object without a project.
  state.contextConnection = _variant_t(static_cast<IDispatch*>(context));
  try {
    // An object that already reports an open project is not connected a second time.
    if (!LateTruth(LateGet(context, u"ProjectConnected"))) OpenContextProject(context);
  } catch (...) {
    ReleaseContextConnection();
    state.lastError = failures.empty() ? GetExceptionMessage() : failures + u"\r\n\r\n" + GetExceptionMessage();
    return 2;
  }
  return 0;
}

// Answers 0 with the instance, 1 when the current connection has no open project, and 2 for an
// unsupported version, an unknown test set or a raised error, with the reason as the last error
// text.
KXAPI int32_t KxAPI_CurrentTSTest(const char* testSet, int32_t testKey, int32_t instance, VARIANT* testInstance) {
  return RunExport(kContextCourse, [&](IDispatch*) -> int32_t {
    FlatApiState& state = FlatApi();
    if (state.version < 720) {
      state.lastError = TranslateStr(u"KxAPI_CurrentTSTest is not supported");
      return 2;
    }
    state.lastError.clear();
    int32_t result = EnsureContextConnection();
    if (result != 0) return result;
    try {
      std::u16string name;
      _variant_t designator;
      ParseTestSetArgument(PCharToStr(testSet), testKey, name, designator);
      const int32_t testSetId = get_cycle_id(name);
      if (testSetId < 0) {
        state.lastError = TranslateStr(u"Wrong TestSet name") + u":" + name;
        return 2;
      }
      // A borrowed pointer: the slot in the flat state holds the reference, so the slot must not
      // be released while the walk goes on.
      IDispatch* context = state.contextConnection.pdispVal;
      CComPtr<IDispatch> sets = LateObjectOf(LateGet(context, u"TestSetFactory"));
      CComPtr<IDispatch> set = LateObjectOf(LateMethod(sets, u"Item", {LateArg(testSetId)}));
      CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
      // A designator that came out of the test-set argument wins, and `instance` is then not used.
      if (designator.vt == VT_EMPTY) {
        // A negative instance asks for the test's first one in the set: with test 15 and first
        // instance 3, -1 leads to {15, 3}.
        if (instance < 0) instance = GetFirstTestInstance(testSetId, testKey);
        if (instance >= 0) designator = InstanceDesignator(testKey, instance);
      }
      const _variant_t item = LateMethod(instances, u"Item", {designator});
      if (testInstance) {
        // The caller must pass an initialised VARIANT, since its old content is freed here. The
        // copy carries a reference of its own that the caller releases.
        VariantClear(testInstance);
        const HRESULT hr = VariantCopy(testInstance, &item);
        if (FAILED(hr)) _com_issue_error(hr);
      }
      return 0;
    } catch (...) {
      state.lastError = GetExceptionMessage();
      return 2;
    }
  });
}
