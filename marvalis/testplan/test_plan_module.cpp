#include "testplan/test_plan_module.h"

#include "runtime/params/param_engine.h"
#include "testplan/business_process_maker.h"
#include "testplan/params/param_engine_impl.h"

namespace Global {

void InstallTestPlan() {
  // The test and the test factory come with the folder's list of built classes (type 10's data
  // creator included). The parameter engine behind TextParser is the test plan's.
  SetParamEngineFactory(&MakeTestPlanParamEngine);
}

void RemoveTestPlan() {
  SetBusinessProcessObjectMaker(nullptr);
  SetParamEngineFactory(nullptr);
}

}  // namespace Global
