#include "testplan/test_plan_module.h"

#include "framework/entity_data_creators.h"
#include "framework/entity_service_makers.h"
#include "runtime/params/param_engine.h"
#include "testplan/business_process_maker.h"
#include "testplan/params/param_engine_impl.h"
#include "testplan/test_folder_data.h"
#include "testplan/vcs/version_control.h"
#include "testplan/vcs/version_data.h"

namespace {

// The type code of test folders, whose data class the test folder row names by name.
constexpr LONG kTestFolderDataTypeCode = 1;

}  // namespace

namespace Global {

void InstallTestPlan() {
  // The test and the test factory come with the folder's list of built classes (type 10's data
  // creator included). The parameter engine behind TextParser is the test plan's; the test
  // folders' data class is registered by type code; the version objects of every versioned entity
  // are made here.
  SetParamEngineFactory(&MakeTestPlanParamEngine);
  RegisterEntityDataCreator(kTestFolderDataTypeCode, &MakeTestFolderData);
  SetVersionDataMaker(&MakeVersionData);
  SetVersionControlMaker(&MakeVersionControl);
}

void RemoveTestPlan() {
  SetBusinessProcessObjectMaker(nullptr);
  SetParamEngineFactory(nullptr);
  UnregisterEntityDataCreator(kTestFolderDataTypeCode, &MakeTestFolderData);
  SetVersionDataMaker(nullptr);
  SetVersionControlMaker(nullptr);
}

}  // namespace Global
