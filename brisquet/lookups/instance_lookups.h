// The instances of a test in a test set: SQL up to version 920, the test set's instance factory
// above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/comutil.h"

// The number of instances; 0 on failure.
int32_t CountTestInstances(int32_t testSet, int32_t testKey);
// The instances in ascending order (TSTestFactory filtered on TC_TEST_ID); false on failure.
bool GetTestInstanceList(int32_t testSet, int32_t testKey, _variant_t& list);
// The instance numbers joined by `separator` ("1,2,4"); empty on failure.
void GetTestInstancesText(int32_t testSet, int32_t testKey, std::u16string_view separator, std::u16string& text);
// The lowest instance number; -1 when there is none or the look-up fails before reading one.
int32_t GetFirstTestInstance(int32_t testSet, int32_t testKey);
