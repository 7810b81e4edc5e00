/*
 * Finds the instances of a test within a test set, choosing by server version between an SQL query
 * on TESTCYCL and a filtered instance factory. The counting, text and first-instance look-ups make
 * that choice themselves, while GetTestInstanceList uses the factory for whatever version.
 * Exceptions are caught in each look-up and become its failure answer.
 */
#include "lookups/instance_lookups.h"

#include <algorithm>

#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "lookups/name_value_list.h"
#include "lookups/query.h"

namespace {

// Both keys are integers and are written without quotes. The text ends after the condition so that
// GetTestInstancesText can append its ORDER BY.
std::u16string InstancesQuery(int32_t testSet, int32_t testKey) {
  return u" SELECT TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = " + NumberText(testSet) + u" AND " +
         u"TC_TEST_ID" + u" = " + NumberText(testKey);
}

// The filter of the test set's instance factory on the test.
CComPtr<IDispatch> InstanceFilter(int32_t testSet, int32_t testKey) {
  CComPtr<IDispatch> factory = LateObjectOf(LateGet(CurrentConnection(), u"TestSetFactory"));
  CComPtr<IDispatch> set = LateObjectOf(LateMethod(factory, u"Item", {LateArg(testSet)}));
  CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
  CComPtr<IDispatch> filter = LateObjectOf(LateGet(instances, u"Filter"));
  // Sets the filter's TC_TEST_ID entry to the key as text. Nothing is listed until a caller
  // invokes NewList, so more settings, such as the sort order, can still be added.
  LatePut(filter, u"Filter", LateArg(NumberText(testKey)), {LateArg(u"TC_TEST_ID")});
  return filter;
}

}  // namespace

int32_t CountTestInstances(int32_t testSet, int32_t testKey) {
  try {
    if (Above920(FlatApi().version)) {
      CComPtr<IDispatch> list = LateObjectOf(LateMethod(InstanceFilter(testSet, testKey), u"NewList"));
      return LateInt(LateGet(list, u"Count"));
    }
    return RecordCount(ExecuteQuery(CurrentConnection(), InstancesQuery(testSet, testKey)));
  } catch (...) {
    return 0;
  }
}

bool GetTestInstanceList(int32_t testSet, int32_t testKey, _variant_t& list) {
  try {
    CComPtr<IDispatch> filter = InstanceFilter(testSet, testKey);
    // The order must be set before NewList; GetFirstTestInstance relies on it when it takes the
    // first item as the lowest.
    LatePut(filter, u"OrderDirection", LateArg(0), {LateArg(u"TC_TEST_INSTANCE")});
    // The caller's list is assigned only when NewList succeeds; a failure leaves its old value.
    list = LateMethod(filter, u"NewList");
    return true;
  } catch (...) {
    return false;
  }
}

void GetTestInstancesText(int32_t testSet, int32_t testKey, std::u16string_view separator, std::u16string& text) {
  text.clear();
  // Collected apart from the result, so a failure halfway gives an empty text and not a partial
  // list.
  std::u16string joined;
  try {
    if (Above920(FlatApi().version)) {
      _variant_t listValue;
      if (!GetTestInstanceList(testSet, testKey, listValue)) return;
      CComPtr<IDispatch> list = LateObjectOf(listValue);
      const int32_t count = LateInt(LateGet(list, u"Count"));
      // The factory's list counts from 1, the records in the other branch from 0.
      for (int32_t i = 1; i <= count; ++i) {
        CComPtr<IDispatch> instance = LateObjectOf(LateMethod(list, u"Item", {LateArg(i)}));
        joined += NumberText(LateInt(LateGet(instance, u"Instance"))) + std::u16string(separator);
      }
    } else {
      CComPtr<IDispatch> records =
          ExecuteQuery(CurrentConnection(), InstancesQuery(testSet, testKey) + u" ORDER BY " + u"TC_TEST_INSTANCE");
      const int32_t count = RecordCount(records);
      for (int32_t i = 0; i < count; ++i) {
        joined += LateText(RecordValue(records, i, u"TC_TEST_INSTANCE")) + std::u16string(separator);
      }
    }
  } catch (...) {
    return;
  }
  // Each number was followed by the separator, so "1,2,4," becomes "1,2,4". One character is
  // removed, which fits a separator of one character.
  if (joined.size() > 1) joined.pop_back();
  text = joined;
}

int32_t GetFirstTestInstance(int32_t testSet, int32_t testKey) {
  int32_t lowest = -1;
  try {
    if (Above920(FlatApi().version)) {
      _variant_t listValue;
      if (!GetTestInstanceList(testSet, testKey, listValue)) return -1;
      CComPtr<IDispatch> list = LateObjectOf(listValue);
      if (LateInt(LateGet(list, u"Count")) <= 0) return -1;
      // The list is in ascending order, so item 1 holds the lowest number.
      return LateInt(LateGet(LateObjectOf(LateMethod(list, u"Item", {LateArg(1)})), u"Instance"));
    }
    CComPtr<IDispatch> records = ExecuteQuery(CurrentConnection(), InstancesQuery(testSet, testKey));
    const int32_t count = RecordCount(records);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t instance = LateInt(RecordValue(records, i, u"TC_TEST_INSTANCE"));
      // This query has no ORDER BY, so the minimum is tracked, with -1 meaning none read yet: 4,
      // 2, 7 gives 4, 2, 2. If a later record fails, the lowest number so far is answered.
      lowest = lowest == -1 ? instance : std::min(lowest, instance);
    }
  } catch (...) {
  }
  return lowest;
}
