// The step-adding body that the run-step exports share.
#pragma once

#include <cstdint>

// Adds a step to run `runKey` of test `testKey` through the current run's buffer; `stepTime` -1
// for none. The course of KxAPI_AddStepToRunExEx, without the export boundary: call it inside one.
int32_t AddStepToCurrentRun(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                            const char* description, const char* path, int32_t lineNumber, int32_t mode,
                            double stepTime, int32_t* stepNum);
