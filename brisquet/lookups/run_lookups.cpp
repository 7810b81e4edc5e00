/*
 * Resolves a run key to its test set, test and instance, by late-bound factory objects on newer
 * servers and by a query on the RUN table otherwise. Failures are turned into -1 inside each
 * function, so callers see no exception from a failed server call. Output arguments are reset
 * before the first call to the server and filled only after the values they need were read.
 */
#include "lookups/run_lookups.h"

#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "lookups/designator.h"
#include "lookups/name_value_list.h"
#include "lookups/query.h"

int32_t LocateRun(int32_t runKey, _variant_t& designator, int32_t& testKey) {
  designator.Clear();
  testKey = -1;
  try {
    IDispatch* connection = CurrentConnection();
    // The version picks the route: 920 itself still takes the SQL below, a higher one takes
    // RunFactory.
    if (Above920(FlatApi().version)) {
      CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"RunFactory"));
      CComPtr<IDispatch> run = LateObjectOf(LateMethod(factory, u"Item", {LateArg(runKey)}));
      const int32_t testId = LateInt(LateGet(run, u"TestId"));
      const int32_t instance = LateInt(LateGet(run, u"TestInstance"));
      const int32_t testSet = LateInt(LateGet(run, u"TestSetID"));
      // The three reads above come first, so a failure in one of them leaves the outputs still
      // reset.
      designator = MakeDesignator(NumberText(testId), NumberText(instance));
      testKey = testId;
      return testSet;
    }
    CComPtr<IDispatch> records =
        ExecuteQuery(connection, u" SELECT RN_CYCLE_ID,RN_TEST_ID,RN_TEST_INSTANCE FROM RUN WHERE RN_RUN_ID = " +
                                     NumberText(runKey));
    if (RecordCount(records) < 1) return -1;
    // The test id is read as text because the designator is built from text; the same text is
    // converted for testKey further down.
    const std::u16string testId = LateText(RecordValue(records, 0, u"RN_TEST_ID"));
    const std::u16string instance = LateText(RecordValue(records, 0, u"RN_TEST_INSTANCE"));
    const int32_t testSet = LateInt(RecordValue(records, 0, u"RN_CYCLE_ID"));
    designator = MakeDesignator(testId, instance);
    testKey = LateInt(LateArg(testId));
    return testSet;
  } catch (...) {
    // A throw can come after designator was assigned, for example from the conversion of testId,
    // so both outputs are reset again.
    designator.Clear();
    testKey = -1;
    return -1;
  }
}

int32_t LocateRunOld(int32_t runKey, int32_t& testKey) {
  testKey = -1;
  try {
    CComPtr<IDispatch> records = ExecuteQuery(
        CurrentConnection(), u" SELECT RN_CYCLE_ID,RN_TEST_ID FROM RUN WHERE RN_RUN_ID = " + NumberText(runKey));
    if (RecordCount(records) < 1) return -1;
    const int32_t test = LateInt(RecordValue(records, 0, u"RN_TEST_ID"));
    const int32_t testSet = LateInt(RecordValue(records, 0, u"RN_CYCLE_ID"));
    testKey = test;
    return testSet;
  } catch (...) {
    testKey = -1;
    return -1;
  }
}

// Both keys must match: a run that exists under another test gives no row and so -1.
int32_t FindRunTestSet(int32_t testKey, int32_t runKey) {
  try {
    CComPtr<IDispatch> records =
        ExecuteQuery(CurrentConnection(), u" SELECT RN_CYCLE_ID FROM RUN WHERE RN_TEST_ID = " + NumberText(testKey) +
                                              u" AND " + u"RN_RUN_ID" + u" = " + NumberText(runKey));
    if (RecordCount(records) < 1) return -1;
    return LateInt(RecordValue(records, 0, u"RN_CYCLE_ID"));
  } catch (...) {
    return -1;
  }
}
