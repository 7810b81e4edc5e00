/*
 * Empties, refreshes and searches the caches kept in FlatApi() and the current run kept in
 * Session(). The clean-up functions are noexcept and wrap their work in Guarded, so a failure ends
 * one block and not the whole clean-up. The client-path functions work on a list of name=value
 * entries whose name is the test key in digits.
 */
#include "lookups/session_caches.h"

#include "frame/exception_message.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "log/api_call_log.h"
#include "lookups/name_value_list.h"
#include "lookups/session_objects.h"
#include "text/string_methods.h"

namespace {

// Swallows whatever the step throws; what the step did before the throw stays done.
template <class Step>
void Guarded(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void ClearApiCaches() noexcept {
  Guarded([] {
    FlatApiState& state = FlatApi();
    if (state.testsCache) state.testsCache->Clear();
    state.testSetIds.clear();
    state.createdRuns.clear();
    state.attachmentPaths.clear();
    if (state.testClientPaths) state.testClientPaths->clear();
    state.guiAges.clear();
  });
  Guarded([] {
    // Moving the pointer out leaves Session().currentRun null before the steps are posted, so the
    // run is gone from the session whichever way flush_steps() ends.
    std::unique_ptr<Tcurr_run> run = std::move(Session().currentRun);
    if (!run) return;
    try {
      run->flush_steps();
    } catch (...) {
      const std::u16string message = GetExceptionMessage();
      Guarded([&] { ApiCallLog().LogError(message); });
      // The steps that could not be posted go with the run.
      run->Drop();
    }
  });
  Guarded([] { VariantClear(&FlatApi().listCursor); });
}

void CleanUpTestsCache() noexcept {
  Guarded([] {
    FlatApiState& state = FlatApi();
    if (!state.testsCache) return;
    // The inner catch below swallows failures of the walk so that UnlockList() is still reached.
    StringList& list = state.testsCache->LockList();
    try {
      IDispatch* connection = CurrentConnection();
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestFactory"));
      for (const std::u16string& entry : list) {
        int32_t key = 0;
        // A value that is no number ends the whole walk, whereas FindTestByClientPath skips such
        // an entry.
        if (!TryStrToInt(ValueOfEntry(entry), key)) break;
        CComPtr<IDispatch> test = LateObjectOf(LateMethod(factory, u"Item", {LateArg(key)}));
        LateMethod(test, u"Refresh");
      }
    } catch (...) {
    }
    state.testsCache->UnlockList();
    state.testsCache->Clear();
  });
}

void PutTestClientPath(int32_t testKey, std::u16string_view folder) {
  StringList* list = FlatApi().testClientPaths.get();
  if (list) SetValueOfName(*list, NumberText(testKey), folder);
}

std::u16string GetTestClientPath(int32_t testKey) {
  StringList* list = FlatApi().testClientPaths.get();
  if (!list) return {};
  return ValueOfName(*list, NumberText(testKey)).value_or(u"");
}

int32_t FindTestByClientPath(std::u16string_view path) {
  StringList* list = FlatApi().testClientPaths.get();
  if (!list) return -1;
  for (const std::u16string& entry : *list) {
    int32_t key = 0;
    if (!TryStrToInt(NameOfEntry(entry), key)) continue;
    if (SameText(ValueOfEntry(entry), path)) return key;
  }
  return -1;
}
