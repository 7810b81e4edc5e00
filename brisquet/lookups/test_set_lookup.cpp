/*
 * Resolves a test-set argument to an id, first from the testSetIds cache, then from the server by
 * a route that depends on its version. From 800 on the argument is split into folder and name,
 * ListOfFolder fetches the candidates and FindByName picks the exact match. Below 800 a filter on
 * the whole argument decides. DefaultTestSetName serves arguments without a folder, and
 * ParseTestSetArgument separates name and designator without asking the server through the
 * connection.
 */
#include "lookups/test_set_lookup.h"

#include "frame/exception_message.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "kx/comerror.h"
#include "log/api_call_log.h"
#include "lookups/designator.h"
#include "lookups/name_value_list.h"
#include "lookups/query.h"
#include "lookups/quoting.h"
#include "records/test_set_record.h"
#include "text/string_methods.h"

namespace {

// The one error of NodeByPath that leads to the parent refresh in ListOfFolder; other COM errors
// are rethrown.
constexpr HRESULT kNodeNotFound = static_cast<HRESULT>(0x800403FF);

// The filtered list of a factory: Filter, Filter(field) = condition, NewList.
CComPtr<IDispatch> FilteredList(IDispatch* factory, const char16_t* field, const std::u16string& condition) {
  CComPtr<IDispatch> filter = LateObjectOf(LateGet(factory, u"Filter"));
  LatePut(filter, u"Filter", LateArg(condition), {LateArg(field)});
  return LateObjectOf(LateMethod(filter, u"NewList"));
}

// The ID of the first item whose Name is `name` (case kept), or -1.
int32_t FindByName(IDispatch* list, const std::u16string& name) {
  // Item is called with 1 to Count, so an empty list skips the loop and gives -1.
  const int32_t count = LateInt(LateGet(list, u"Count"));
  for (int32_t i = 1; i <= count; ++i) {
    CComPtr<IDispatch> item = LateObjectOf(LateMethod(list, u"Item", {LateArg(i)}));
    if (LateText(LateGet(item, u"Name")) == name) {
      ApiCallLog().LogMessage(u"Test cycle found.");
      return LateInt(LateGet(item, u"ID"));
    }
  }
  return -1;
}

// The test-set list of a folder path for `name` (version 800 on).
CComPtr<IDispatch> ListOfFolder(IDispatch* connection, const std::u16string& argument, const std::u16string& folder,
                                const std::u16string& name) {
  ApiCall::TKxLoger& log = ApiCallLog();
  CComPtr<IDispatch> manager = LateObjectOf(LateGet(connection, u"TestSetTreeManager"));
  // The comparison is exact and covers the whole folder: Unattached\Smoke arrives here as
  // Unattached, while Root\Sprint goes on to NodeByPath.
  if (folder == u"Unattached" || folder == u"Root") {
    log.LogMessage(u"The cycle " + argument + u" is inside unattached");
    CComPtr<IDispatch> unattached = LateObjectOf(LateGet(manager, u"Unattached"));
    CComPtr<IDispatch> factory = LateObjectOf(LateGet(unattached, u"TestSetFactory"));
    // This list is not narrowed by name; FindByName does that afterwards.
    return LateObjectOf(LateMethod(factory, u"NewList", {LateArg(u"[unattached]")}));
  }
  log.LogMessage(u"The cycle " + argument + u" is NOT inside unattached. TSPath = " + folder + u". TSName = " + name);
  // Stays null only when NodeByPath reports kNodeNotFound, which is what the check after the try
  // relies on.
  CComPtr<IDispatch> node;
  try {
    node = LateObjectOf(LateMethod(manager, u"NodeByPath", {LateArg(folder)}));
  } catch (const _com_error& error) {
    if (error.Error() != kNodeNotFound) throw;
  }
  if (node) {
    CComPtr<IDispatch> factory = LateObjectOf(LateGet(node, u"TestSetFactory"));
    // The filter narrows the list on the server; FindByName still compares the names exactly.
    return FilteredList(factory, u"CY_CYCLE", FilterValueQuoted(name, u'"'));
  }
  // For Root\A\B the parent is Root\A; a folder without a backslash gives an empty parent path.
  const size_t slash = folder.rfind(u'\\');
  const std::u16string parent = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
  log.LogMessage(u"Node not found - trying to refresh parent node. ParentPath = " + parent);
  // The parent is refreshed before the second NodeByPath so that a folder missing from the loaded
  // tree can be found. If either call fails now, the exception goes up to get_cycle_id, which logs
  // it and answers -1.
  LateMethod(LateObjectOf(LateMethod(manager, u"NodeByPath", {LateArg(parent)})), u"Refresh");
  node = LateObjectOf(LateMethod(manager, u"NodeByPath", {LateArg(folder)}));
  CComPtr<IDispatch> factory = LateObjectOf(LateGet(node, u"TestSetFactory"));
  return LateObjectOf(LateMethod(factory, u"NewList", {LateArg(u"")}));
}

}  // namespace

int32_t get_cycle_id(const std::u16string& argument) {
  ApiCall::TKxLoger& log = ApiCallLog();
  log.LogStart(u"get_cycle_id");
  // Stays -1 until an id has been read, so a failure before that point answers not found.
  int32_t result = -1;
  try {
    log.LogMessage(u"cycle string = " + argument);
    FlatApiState& state = FlatApi();
    // The key is the whole argument, folder included, so equal names in two folders have separate
    // entries.
    if (std::optional<std::u16string> cached = ValueOfName(state.testSetIds, argument)) {
      result = LateInt(LateArg(*cached));
      log.LogMessage(u"Found in cache. Result = " + NumberText(result));
      log.LogEnd(u"get_cycle_id");
      return result;
    }
    IDispatch* connection = CurrentConnection();
    if (!From800(state.version)) {
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestSetFactory"));
      CComPtr<IDispatch> list = FilteredList(factory, u"CY_CYCLE", FilterValueQuoted(argument, u'"'));
      // The first item is taken without comparing its name again, unlike the route from 800 on.
      if (LateInt(LateGet(list, u"Count")) > 0) {
        CComPtr<IDispatch> item = LateObjectOf(LateMethod(list, u"Item", {LateArg(1)}));
        result = LateInt(LateGet(item, u"Field", {LateArg(u"CY_CYCLE_ID")}));
      }
    } else {
      // The last backslash separates the parts: Root\Sprint 1\Smoke gives folder Root\Sprint 1 and
      // name Smoke. An argument such as \Smoke has an empty folder and is treated like the bare
      // name.
      const size_t slash = argument.rfind(u'\\');
      const std::u16string folder = slash == std::u16string::npos ? std::u16string() : argument.substr(0, slash);
      const std::u16string name = slash == std::u16string::npos ? argument : argument.substr(slash + 1);
      if (folder.empty()) {
        std::u16string defaultName;
        // The return value can be ignored because the name is set to default before the connection
        // is examined.
        DefaultTestSetName(defaultName);
        return name == defaultName ? 0 : -1;
      }
      CComPtr<IDispatch> list = ListOfFolder(connection, argument, folder, name);
      log.LogMessage(u"List count = " + NumberText(LateInt(LateGet(list, u"Count"))));
      result = FindByName(list, name);
      // One refresh and one more search catch a test set missing from the list as first loaded; a
      // second miss is final.
      if (result == -1) {
        LateMethod(list, u"Refresh");
        result = FindByName(list, name);
      }
    }
    // Only found ids are stored, so an argument that was not found is looked up on the server
    // again next time.
    if (result != -1) {
      log.LogMessage(u"The cycle " + argument + u" has id = " + NumberText(result));
      SetValueOfName(state.testSetIds, argument, NumberText(result));
    }
  } catch (...) {
    log.LogFailure(u"Exception inside get_cycle_id. Error string = " + GetExceptionMessage());
  }
  log.LogEnd(u"get_cycle_id");
  return result;
}

int32_t DefaultTestSetName(std::u16string& name) {
  FlatApiState& state = FlatApi();
  // Set first, so the early returns and the swallowed failures below leave a usable name.
  name = u"default";
  IDispatch* connection = CurrentConnection();
  if (Above920(state.version)) {
    if (!connection) return 1;
    try {
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestSetFactory"));
      CComPtr<IDispatch> list =
          FilteredList(factory, u"CY_CYCLE", FilterValueQuoted(kJapaneseDefaultTestSetName, u'"'));
      if (LateInt(LateGet(list, u"Count")) > 0) name = kJapaneseDefaultTestSetName;
    } catch (...) {
    }
    return 0;
  }
  // Tested before the connection, so an old server answers 0 even when there is no connection
  // object.
  if (state.oldServer) return 0;
  if (!connection) return 1;
  try {
    // The name is a constant without a single quote, so it can stand between the quotes without
    // SqlText.
    CComPtr<IDispatch> records = ExecuteQuery(
        connection, std::u16string(u"SELECT CY_CYCLE FROM CYCLE WHERE CY_CYCLE = '") + kJapaneseDefaultTestSetName + u"'");
    if (RecordCount(records) > 0) name = kJapaneseDefaultTestSetName;
  } catch (...) {
  }
  return 0;
}

void ParseTestSetArgument(std::u16string_view argument, int32_t expectedTestKey, std::u16string& name,
                          _variant_t& designator) {
  ParseTestSetRecord(argument, name, designator);
  // Without a designator, or with a negative expected key, there is nothing to compare and the
  // parsed result stands.
  if (designator.vt == VT_EMPTY || expectedTestKey < 0) return;
  const int32_t testId = DesignatorTestId(designator);
  // With expected key 12, a designator of test 15 is cleared while the name is kept. A negative id
  // from the designator counts as no contradiction.
  if (testId >= 0 && testId != expectedTestKey) designator.Clear();
}
