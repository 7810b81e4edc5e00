#include "testplan/test_plan_module.h"

#include "testplan/business_process_maker.h"

namespace Global {

void InstallTestPlan() {
  // The test and the test factory come with the folder's list of built classes (type 10's data
  // creator included); nothing of the test plan needs a registration of its own yet.
}

void RemoveTestPlan() { SetBusinessProcessObjectMaker(nullptr); }

}  // namespace Global
