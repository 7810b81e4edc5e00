// The built library answers GetProcAddress for every export of kxapi.h and for no C++ symbol of
// its code or of the shared units it carries.
#include <gtest/gtest.h>

#include "kx/files.h"
#include "kx/module.h"
#include "kxapi.h"
#include "support/build_file.h"

namespace {

// Every export of kxapi.h, by family.
const char* const kExports[] = {
    // frame and error texts
    "KxAPI_GetLastErrorString",
    "KxAPI_GetStackErrorString",
    "GetKxVersion",
    // connection
    "KxServerInitInstance",
    "KxServerInitInstanceEx",
    "KxServerRelease",
    "KxCheckServer",
    "SetKxConnection",
    "KxAPI_InitKxClient",
    "GetKxConnection",
    "GetKxConnectionEx",
    "SetLANOnlyMode",
    "GetLANOnlyMode",
    // session
    "KxAPI_Connect",
    "KxAPI_ConnectEx",
    "KxAPI_Disconnect",
    "KxAPI_UnInitKxClient",
    "KxAPI_CreateDomainList",
    "KxAPI_GetDomainFromList",
    "KxAPI_CreateKxDatabasesList",
    "KxAPI_CreateKxDatabasesListDmn",
    "KxAPI_GetDatabaseNameFromList",
    "KxAPI_CreateKxDatabasesListEx",
    "KxAPI_CreateKxDatabasesListExDmn",
    // Tests, queries and run information.
    "KxAPI_CreateTest",
    "KxAPI_CreateUniqueTest",
    "KxAPI_CopyTest",
    "KxAPI_DeleteTest",
    "KxAPI_TestExists",
    "KxAPI_TestIsLegal",
    "KxAPI_SetTestValue",
    "KxAPI_GetTestValue",
    "KxAPI_GetTestFieldSize",
    "KxAPI_GetTestFullPath",
    "KxAPI_GetTestSubjectPath",
    "KxAPI_FindTestByPath",
    "KxAPI_FindTestBySubjectPath",
    "KxAPI_CreateTestList",
    "KxAPI_TestListMove",
    "KxAPI_RunQuery",
    "KxAPI_RunQueryEx",
    "KxAPI_GetBLOBField",
    "KxAPI_GetCyclesForTestEx",
    "KxAPI_GetCyclesForTest",
    "KxAPI_GetResultLocation",
    "KxAPI_DeleteDuplicateRuns",
    "KxAPI_ValidateRun",
    "KxAPI_GetUniqueRunName",
    "KxAPI_DeleteStep",
    "KxAPI_CreateStepList",
    "KxAPI_StepListMove",
    // test sets and test instances
    "KxAPI_TestInCycleExists",
    "KxAPI_AddTestToCycle",
    "KxAPI_DeleteTestFromCycle",
    "KxAPI_SetTestInCycleValue",
    "KxAPI_GetTestInCycleValue",
    "KxAPI_GetTestInCycleFieldSize",
    "KxAPI_CreateTestInCycleList",
    "KxAPI_TestInCycleListMove",
    "KxAPI_CycleExists",
    "KxAPI_CreateCycle",
    "KxAPI_SetCycleValue",
    "KxAPI_GetCycleValue",
    "KxAPI_GetCycleFieldSize",
    "KxAPI_CreateCycleList",
    "KxAPI_CycleListMove",
    "KxAPI_CycleIDListMove",
    // runs
    "KxAPI_CreateRun",
    "KxAPI_DeleteRun",
    "KxAPI_SetRunValue",
    "KxAPI_GetRunValue",
    "KxAPI_GetRunFieldSize",
    "KxAPI_CreateRunList",
    "KxAPI_RunListMove",
    // run steps
    "KxAPI_AddStepToRun",
    "KxAPI_AddStepToRunEx",
    "KxAPI_SetStepValue",
    "KxAPI_GetStepValue",
    "KxAPI_GetStepFieldSize",
    // current context
    "KxAPI_GetCurrentConnection",
    "KxAPI_CurrentTest",
    "KxAPI_CurrentTestSet",
    "KxAPI_CurrentRun",
    "KxAPI_CurrentTSTest",
    "KxAPI_GetServerTime",
    "KxAPI_NewBugFieldValue",
    "KxAPI_ShowNewBugForm",
    "KxAPI_GetTestName",
    "KxAPI_GetTestSubjectPathWithName",
    "KxAPI_GetTSName",
    "KxAPI_GetFolderContent",
    "KxAPI_FlushRunSteps",
    "KxAPI_AddStepToRunExEx",
    "KxAPI_CleanUpCache",
    "KxAPI_CleanUpTestsCache",
    // retired user, host and subject-node move exports
    "KxAPI_UserExists",
    "KxAPI_CreateUser",
    "KxAPI_SetUserValue",
    "KxAPI_GetUserValue",
    "KxAPI_GetUserFieldSize",
    "KxAPI_CreateUserList",
    "KxAPI_UserListMove",
    "KxAPI_HGroupExists",
    "KxAPI_DeleteHGroup",
    "KxAPI_CreateHGroup",
    "KxAPI_CreateHGroupList",
    "KxAPI_HGroupListMove",
    "KxAPI_HostExists",
    "KxAPI_DeleteHost",
    "KxAPI_CreateHost",
    "KxAPI_CreateHostList",
    "KxAPI_HostListMove",
    "KxAPI_AddHostToGroup",
    "KxAPI_DeleteHostFromGroup",
    "KxAPI_DeleteHostFromAllGroups",
    "KxAPI_CreateHostInGroupList",
    "KxAPI_HostInGroupListMove",
    "KxAPI_HostInGroupExists",
    "KxAPI_GetHostDescription",
    "KxAPI_GetHostRexServer",
    "KxAPI_TreeMoveNodeID",
    "KxAPI_TreeMoveNodePath",
};

// Functions of the library's own code and of the shared units, by their C++ names.
const char* const kInternal[] = {
    "_Z7FlatApiv",                                                   // FlatApi()
    "_Z10ModuleLockv",                                               // ModuleLock()
    "_Z11ModuleStartv",                                              // ModuleStart()
    "_Z20ComputeVersionNumberP9IDispatch",                           // ComputeVersionNumber()
    "_Z10ApiCallLogv",                                               // ApiCallLog()
    "_Z22GetTestSubjectPathTextiRNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE",  // GetTestSubjectPathText()
    "_Z21BuildPasswordArgumentB5cxx11v",                             // BuildPasswordArgument()
    "_Z17SharedModuleStartv",                                        // SharedModuleStart()
    "_Z12TranslateStrB5cxx11St17basic_string_viewIDsSt11char_traitsIDsEE",  // TranslateStr()
};

// The library stays loaded for the rest of the program, as in a host.
class ExportedNamesTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. A fatal failure here makes GoogleTest skip the test
  // body, so the body can rely on module being set.
  void SetUp() override {
    // LoadLibraryW needs a wide path, so the build path is converted first. The converted string
    // is a temporary that lives until the end of this statement, which is long enough for the
    // call; keeping its c_str() pointer for later use would not work.
    module = LoadLibraryW(KxWindowsPath(kx::test::BuildFile(BRISQUET_LIBRARY_PATH)).c_str());
    // This has to be an ASSERT. With a null handle the lookups in the test would say nothing about
    // the library, and a null answer for an internal name could pass for a good result.
    ASSERT_NE(module, nullptr) << "the library " << KXAPI_LIBRARY_FILE << " could not be loaded";
  }
  // Null until SetUp has loaded the library. The fixture does not pass the handle to FreeLibrary,
  // so a test added here must not do so either if the library is to remain loaded.
  HMODULE module = nullptr;
};

// Checks the export table in both directions: the public names must be there, and the listed C++
// symbols must not. EXPECT is used instead of ASSERT, so one run reports each wrong name rather
// than stopping at the first, and the streamed name tells which entry failed.
TEST_F(ExportedNamesTest, EveryExportIsFoundAndNoInternalName) {
  // GetProcAddress matches the exact spelling, including case, so an export that left the library
  // under a decorated name would fail here. The list is written by hand: an export added to
  // kxapi.h is covered only once its name is added to kExports.
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  // These are mangled names, which encode the length of the function's name and its parameter
  // types: _Z10ModuleLockv is a ten-letter name without parameters, and with one int parameter it
  // would end in i. A null answer is also what a name that no longer exists gives, so when a
  // listed function is renamed or its parameters change, its entry must change too, or the check
  // passes without testing anything.
  for (const char* name : kInternal) EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
}

}  // namespace
