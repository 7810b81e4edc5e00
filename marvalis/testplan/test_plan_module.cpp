#include "testplan/test_plan_module.h"

#include "framework/entity_service_makers.h"
#include "testplan/business_process_maker.h"
#include "testplan/vcs/version_control.h"
#include "testplan/vcs/version_data.h"

namespace Global {

void InstallTestPlan() {
  // The test and the test factory come with the folder's list of built classes (type 10's data
  // creator included); the version objects of every versioned entity are made here.
  SetVersionDataMaker(&MakeVersionData);
  SetVersionControlMaker(&MakeVersionControl);
}

void RemoveTestPlan() {
  SetBusinessProcessObjectMaker(nullptr);
  SetVersionDataMaker(nullptr);
  SetVersionControlMaker(nullptr);
}

}  // namespace Global
