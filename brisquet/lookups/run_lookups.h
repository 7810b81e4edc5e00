// Where a run belongs: its test set, test and test instance; SQL up to version 920, the run
// factory above it. Every look-up answers -1 when the run is unknown or the look-up fails.
#pragma once

#include <cstdint>
#include <string>

#include "kx/comutil.h"

// The test-set id of run `runKey`, with its designator (test id, instance) and test key.
int32_t LocateRun(int32_t runKey, _variant_t& designator, int32_t& testKey);
// The test-set id and test key of run `runKey` (SQL).
int32_t LocateRunOld(int32_t runKey, int32_t& testKey);
// The test-set id of run `runKey` of test `testKey` (SQL).
int32_t FindRunTestSet(int32_t testKey, int32_t runKey);

// One run of the run-list export, grouped there by test set.
struct TRunInfo {
  TRunInfo(int32_t id, int32_t instance, std::u16string name)
      : runId(id), runName(std::move(name)), testInstance(instance) {}
  int32_t runId;
  std::u16string runName;
  int32_t testInstance;
};
