/*
 * Holds the one installed back end and supplies the answers it inherits for exports it does not
 * override. Apart from the user name, each default goes through NotServed, which leaves its
 * refusal in the shared module state. The defaults read none of their input arguments, and outputs
 * stay as the caller left them except in the three members that write a buffer first.
 * SetOldServerBackEnd swaps the slot under the module lock, while OldServer reads it without
 * locking and relies on its caller for that.
 */
#include "frame/old_server.h"

#include <utility>

#include "frame/caller_buffer.h"
#include "frame/module_state.h"
#include "kx/codepage.h"

namespace {

// A function-local static is built on first use, so the slot is ready even for a caller that runs
// during static initialisation.
std::unique_ptr<OldServerBackEnd>& Slot() {
  static std::unique_ptr<OldServerBackEnd> backEnd;
  return backEnd;
}

}  // namespace

// Replaces whatever error text was there: NotServed("KxCheckServer") leaves "KxCheckServer is not
// supported by the old-server back end." and answers 556. It takes no lock itself, though it
// writes shared state, and FlatApi makes that state if none exists.
int32_t OldServerBackEnd::NotServed(const char* exportName) {
  FlatApi().lastError = KxFromUtf8(exportName) + u" is not supported by the old-server back end.";
  return 556;
}

// The name is repeated as a literal here and in the members below, so renaming an export means
// changing both, or the error text names the wrong one.
int32_t OldServerBackEnd::KxServerInitInstance(const char*, const char*) { return NotServed("KxServerInitInstance"); }
int32_t OldServerBackEnd::KxServerInitInstanceEx(const char*, int32_t, int32_t) {
  return NotServed("KxServerInitInstanceEx");
}
// With no return value the 556 is dropped, and the last error text is the only trace of the
// refusal.
void OldServerBackEnd::KxServerRelease() { NotServed("KxServerRelease"); }
int32_t OldServerBackEnd::KxCheckServer() { return NotServed("KxCheckServer"); }
int32_t OldServerBackEnd::KxAPI_Connect(const char*, const char*, const char*, const char*) {
  return NotServed("KxAPI_Connect");
}
int32_t OldServerBackEnd::KxAPI_Disconnect() { return NotServed("KxAPI_Disconnect"); }
// The count is not set, so a caller must test the answer before using it.
int32_t OldServerBackEnd::KxAPI_CreateKxDatabasesList(int32_t*) { return NotServed("KxAPI_CreateKxDatabasesList"); }
int32_t OldServerBackEnd::KxAPI_GetDatabaseNameFromList(int32_t, char* buffer) {
  // The buffer is written before the refusal, so the caller does not read back its old content.
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetDatabaseNameFromList");
}
// Unlike KxAPI_GetDatabaseNameFromList, this leaves both the length and the buffer untouched.
int32_t OldServerBackEnd::KxAPI_CreateKxDatabasesListEx(int32_t*, char*) {
  return NotServed("KxAPI_CreateKxDatabasesListEx");
}
int32_t OldServerBackEnd::KxAPI_CreateTest(int32_t, const char*, const char*, const char*, int32_t, char*, int32_t*) {
  return NotServed("KxAPI_CreateTest");
}
// Three outputs stay unset here: the path, the key and the new name.
int32_t OldServerBackEnd::KxAPI_CreateUniqueTest(int32_t, const char*, const char*, const char*, int32_t, char*,
                                                 int32_t*, char*) {
  return NotServed("KxAPI_CreateUniqueTest");
}
int32_t OldServerBackEnd::KxAPI_CopyTest(int32_t, int32_t, const char*, const char*, const char*, int32_t, char*,
                                         int32_t*) {
  return NotServed("KxAPI_CopyTest");
}
int32_t OldServerBackEnd::KxAPI_DeleteTest(int32_t) { return NotServed("KxAPI_DeleteTest"); }
// 556 says that the question was not answered, not that the test is missing; testNumber stays as
// it was.
int32_t OldServerBackEnd::KxAPI_TestExists(const char*, int32_t, int32_t*) { return NotServed("KxAPI_TestExists"); }
int32_t OldServerBackEnd::KxAPI_TestIsLegal(int32_t, int32_t, const char*) { return NotServed("KxAPI_TestIsLegal"); }
int32_t OldServerBackEnd::KxAPI_SetTestValue(int32_t, const char*, const char*) {
  return NotServed("KxAPI_SetTestValue");
}
int32_t OldServerBackEnd::KxAPI_GetTestValue(int32_t, const char*, char*) { return NotServed("KxAPI_GetTestValue"); }
int32_t OldServerBackEnd::KxAPI_GetTestFieldSize(const char*, int32_t*) { return NotServed("KxAPI_GetTestFieldSize"); }
int32_t OldServerBackEnd::KxAPI_GetTestFullPath(int32_t, int32_t, char*) { return NotServed("KxAPI_GetTestFullPath"); }
int32_t OldServerBackEnd::KxAPI_GetTestSubjectPath(int32_t, char*) { return NotServed("KxAPI_GetTestSubjectPath"); }
// Hands its text back in a string instead of a caller's buffer. The string is not cleared, so
// earlier content survives the refusal.
int32_t OldServerBackEnd::GetTestSubjectPathText(int32_t, std::u16string&) {
  return NotServed("GetTestSubjectPathText");
}
int32_t OldServerBackEnd::KxAPI_FindTestByPath(int32_t, const char*, int32_t*) {
  return NotServed("KxAPI_FindTestByPath");
}
int32_t OldServerBackEnd::KxAPI_FindTestBySubjectPath(const char*, int32_t*) {
  return NotServed("KxAPI_FindTestBySubjectPath");
}
int32_t OldServerBackEnd::KxAPI_CreateTestList(const char*, int32_t*) { return NotServed("KxAPI_CreateTestList"); }
// No list position is kept here, so each direction gets the same 556 and a loop over the list has
// to end on the answer, not on the key.
int32_t OldServerBackEnd::KxAPI_TestListMove(int32_t, int32_t*) { return NotServed("KxAPI_TestListMove"); }
int32_t OldServerBackEnd::KxAPI_RunQuery(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*) {
  return NotServed("KxAPI_RunQuery");
}
// Takes the seven arguments of KxAPI_RunQuery in the same order, then the parameters and the
// affected-row count. None of the lengths or counts is written.
int32_t OldServerBackEnd::KxAPI_RunQueryEx(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*,
                                           const char*, int32_t*) {
  return NotServed("KxAPI_RunQueryEx");
}
int32_t OldServerBackEnd::KxAPI_GetBLOBField(const char*, const char*, const char*, int32_t, char*) {
  return NotServed("KxAPI_GetBLOBField");
}
int32_t OldServerBackEnd::KxAPI_GetCyclesForTestEx(int32_t, char*, int32_t*) {
  return NotServed("KxAPI_GetCyclesForTestEx");
}
int32_t OldServerBackEnd::KxAPI_GetResultLocation(int32_t, int32_t, char*) {
  return NotServed("KxAPI_GetResultLocation");
}
int32_t OldServerBackEnd::KxAPI_DeleteDuplicateRuns(int32_t, const char*, const char*) {
  return NotServed("KxAPI_DeleteDuplicateRuns");
}
int32_t OldServerBackEnd::KxAPI_ValidateRun(int32_t, int32_t, int32_t, const char*) {
  return NotServed("KxAPI_ValidateRun");
}
int32_t OldServerBackEnd::KxAPI_GetUniqueRunName(int32_t, int32_t, char*) {
  return NotServed("KxAPI_GetUniqueRunName");
}
int32_t OldServerBackEnd::KxAPI_DeleteStep(int32_t, int32_t) { return NotServed("KxAPI_DeleteStep"); }
int32_t OldServerBackEnd::KxAPI_CreateStepList(const char*, int32_t*) { return NotServed("KxAPI_CreateStepList"); }
// Both keys stay unchanged, so a caller that ignores the answer would go on with the step it had
// before.
int32_t OldServerBackEnd::KxAPI_StepListMove(int32_t, int32_t*, int32_t*) { return NotServed("KxAPI_StepListMove"); }
int32_t OldServerBackEnd::KxAPI_TestInCycleExists(const char*, int32_t) {
  return NotServed("KxAPI_TestInCycleExists");
}
int32_t OldServerBackEnd::KxAPI_AddTestToCycle(const char*, int32_t, const char*) {
  return NotServed("KxAPI_AddTestToCycle");
}
int32_t OldServerBackEnd::KxAPI_DeleteTestFromCycle(const char*, int32_t) {
  return NotServed("KxAPI_DeleteTestFromCycle");
}
int32_t OldServerBackEnd::KxAPI_SetTestInCycleValue(const char*, int32_t, const char*, const char*) {
  return NotServed("KxAPI_SetTestInCycleValue");
}
int32_t OldServerBackEnd::KxAPI_GetTestInCycleValue(const char*, int32_t, const char*, char*) {
  return NotServed("KxAPI_GetTestInCycleValue");
}
// The size is not set; a buffer must not be sized from it after a 556.
int32_t OldServerBackEnd::KxAPI_GetTestInCycleFieldSize(const char*, int32_t*) {
  return NotServed("KxAPI_GetTestInCycleFieldSize");
}
int32_t OldServerBackEnd::KxAPI_CreateTestInCycleList(const char*, int32_t*) {
  return NotServed("KxAPI_CreateTestInCycleList");
}
int32_t OldServerBackEnd::KxAPI_TestInCycleListMove(int32_t, int32_t*) {
  return NotServed("KxAPI_TestInCycleListMove");
}
// There is no output argument, so the answer alone carries the result, and 556 must be kept apart
// from "does not exist".
int32_t OldServerBackEnd::KxAPI_CycleExists(const char*) {
  return NotServed("KxAPI_CycleExists");
}
int32_t OldServerBackEnd::KxAPI_CreateCycle(const char*) {
  return NotServed("KxAPI_CreateCycle");
}
int32_t OldServerBackEnd::KxAPI_SetCycleValue(const char*, const char*, const char*) {
  return NotServed("KxAPI_SetCycleValue");
}
int32_t OldServerBackEnd::KxAPI_GetCycleValue(const char*, const char*, char*) {
  return NotServed("KxAPI_GetCycleValue");
}
int32_t OldServerBackEnd::KxAPI_GetCycleFieldSize(const char*, int32_t*) {
  return NotServed("KxAPI_GetCycleFieldSize");
}
int32_t OldServerBackEnd::KxAPI_CreateCycleList(const char*, int32_t*) {
  return NotServed("KxAPI_CreateCycleList");
}
int32_t OldServerBackEnd::KxAPI_CycleListMove(int32_t, char*) {
  return NotServed("KxAPI_CycleListMove");
}
// runKey is not written, so no later run or step call may use it after this answer.
int32_t OldServerBackEnd::KxAPI_CreateRun(const char*, int32_t, const char*, const char*, const char*, int32_t*) {
  return NotServed("KxAPI_CreateRun");
}
int32_t OldServerBackEnd::KxAPI_DeleteRun(int32_t, int32_t) {
  return NotServed("KxAPI_DeleteRun");
}
int32_t OldServerBackEnd::KxAPI_SetRunValue(int32_t, int32_t, const char*, const char*) {
  return NotServed("KxAPI_SetRunValue");
}
int32_t OldServerBackEnd::KxAPI_GetRunValue(int32_t, int32_t, const char*, char*) {
  return NotServed("KxAPI_GetRunValue");
}
int32_t OldServerBackEnd::KxAPI_GetRunFieldSize(const char*, int32_t*) {
  return NotServed("KxAPI_GetRunFieldSize");
}
int32_t OldServerBackEnd::KxAPI_CreateRunList(const char*, int32_t*) {
  return NotServed("KxAPI_CreateRunList");
}
int32_t OldServerBackEnd::KxAPI_RunListMove(int32_t, int32_t*, int32_t*) {
  return NotServed("KxAPI_RunListMove");
}
int32_t OldServerBackEnd::KxAPI_AddStepToRun(int32_t, int32_t, int32_t, const char*, const char*, const char*, const char*, int32_t,
                                             int32_t*) {
  return NotServed("KxAPI_AddStepToRun");
}
// The argument order differs from KxAPI_AddStepToRun: the leading unused number is gone and a mode
// follows the line number. An override whose parameter types differ from these is a separate
// overload, and calls through the base would still end here.
int32_t OldServerBackEnd::KxAPI_AddStepToRunEx(int32_t, int32_t, const char*, const char*, const char*, const char*, int32_t, int32_t,
                                               int32_t*) {
  return NotServed("KxAPI_AddStepToRunEx");
}
int32_t OldServerBackEnd::KxAPI_SetStepValue(int32_t, int32_t, const char*, const char*) {
  return NotServed("KxAPI_SetStepValue");
}
// The value buffer is not emptied, unlike those of the error getters below.
int32_t OldServerBackEnd::KxAPI_GetStepValue(int32_t, int32_t, const char*, char*) {
  return NotServed("KxAPI_GetStepValue");
}
int32_t OldServerBackEnd::KxAPI_GetStepFieldSize(const char*, int32_t*) {
  return NotServed("KxAPI_GetStepFieldSize");
}
// Does not go through NotServed, so the last error text survives; an empty name is the only sign
// that it is not served.
std::string OldServerBackEnd::GetOldServerUserName() { return {}; }
// The refusal goes to the last error text and not into the buffer, which is written first.
int32_t OldServerBackEnd::KxAPI_GetLastErrorString(char* buffer) {
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetLastErrorString");
}
int32_t OldServerBackEnd::KxAPI_GetStackErrorString(char* buffer) {
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetStackErrorString");
}

// The slot keeps ownership. The pointer stays good until the back end is replaced and the
// unique_ptr handed back for it is destroyed.
OldServerBackEnd* OldServer() { return Slot().get(); }

std::unique_ptr<OldServerBackEnd> SetOldServerBackEnd(std::unique_ptr<OldServerBackEnd> backEnd) {
  // The lock is recursive, so a thread already inside an export can install a back end without
  // blocking itself.
  std::lock_guard<std::recursive_mutex> guard(ModuleLock());
  // The earlier back end is handed over alive; a caller that ignores the result destroys it at
  // once, after the guard has let go of the lock.
  return std::exchange(Slot(), std::move(backEnd));
}
