// The seam of the old-server back end, which serves servers of the old generation once the
// connection object cannot be created. Each member stands for the export of the same name with the
// same arguments; a back end serves what it can, and a member it does not serve answers 556 with
// "<export> is not supported by the old-server back end." as the last error text. Only an
// installed back end can set the old-server switch: with none, the initialisations answer 1 with
// the stack error "The old-server back end is not available.".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class OldServerBackEnd {
 public:
  virtual ~OldServerBackEnd() = default;

  // The initialisations, their release and the server check.
  virtual int32_t KxServerInitInstance(const char* other, const char* server);
  virtual int32_t KxServerInitInstanceEx(const char* server, int32_t timeout, int32_t further);
  virtual void KxServerRelease();
  virtual int32_t KxCheckServer();
  // The session: connecting, disconnecting and the project lists.
  virtual int32_t KxAPI_Connect(const char* dbPath, const char* testRepository, const char* userName,
                                const char* password);
  virtual int32_t KxAPI_Disconnect();
  virtual int32_t KxAPI_CreateKxDatabasesList(int32_t* count);
  virtual int32_t KxAPI_GetDatabaseNameFromList(int32_t index, char* buffer);
  virtual int32_t KxAPI_CreateKxDatabasesListEx(int32_t* length, char* buffer);
  // The tests.
  virtual int32_t KxAPI_CreateTest(int32_t pathMode, const char* testName, const char* testType,
                                   const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey);
  virtual int32_t KxAPI_CreateUniqueTest(int32_t pathMode, const char* testName, const char* testType,
                                         const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey,
                                         char* newTestName);
  virtual int32_t KxAPI_CopyTest(int32_t pathMode, int32_t fromTestKey, const char* testName, const char* testType,
                                 const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey);
  virtual int32_t KxAPI_DeleteTest(int32_t testKey);
  virtual int32_t KxAPI_TestExists(const char* testName, int32_t subjectId, int32_t* testNumber);
  virtual int32_t KxAPI_TestIsLegal(int32_t pathMode, int32_t testNumber, const char* path);
  virtual int32_t KxAPI_SetTestValue(int32_t testKey, const char* fieldName, const char* value);
  virtual int32_t KxAPI_GetTestValue(int32_t testKey, const char* fieldName, char* value);
  virtual int32_t KxAPI_GetTestFieldSize(const char* fieldName, int32_t* fieldSize);
  virtual int32_t KxAPI_GetTestFullPath(int32_t pathMode, int32_t testKey, char* path);
  virtual int32_t KxAPI_GetTestSubjectPath(int32_t testKey, char* path);
  virtual int32_t GetTestSubjectPathText(int32_t testKey, std::u16string& text);
  virtual int32_t KxAPI_FindTestByPath(int32_t pathMode, const char* path, int32_t* testKey);
  virtual int32_t KxAPI_FindTestBySubjectPath(const char* subjectPath, int32_t* testKey);
  virtual int32_t KxAPI_CreateTestList(const char* sql, int32_t* listSize);
  virtual int32_t KxAPI_TestListMove(int32_t direction, int32_t* testKey);
  // Queries and run information.
  virtual int32_t KxAPI_RunQuery(const char* sql, int32_t* maxRecCount, int32_t fullBlobs, char* outStructure,
                                 char* outData, int32_t* dataLength, int32_t* structureLength);
  virtual int32_t KxAPI_RunQueryEx(const char* sql, int32_t* recCount, int32_t withFullBlob, char* outStructure,
                                   char* outData, int32_t* dataSize, int32_t* structureSize, const char* params,
                                   int32_t* rowsAffected);
  virtual int32_t KxAPI_GetBLOBField(const char* tableName, const char* fieldName, const char* whereCondition,
                                     int32_t blobSize, char* value);
  virtual int32_t KxAPI_GetCyclesForTestEx(int32_t testKey, char* buffer, int32_t* length);
  virtual int32_t KxAPI_GetResultLocation(int32_t pathMode, int32_t runKey, char* buffer);
  virtual int32_t KxAPI_DeleteDuplicateRuns(int32_t testKey, const char* testSet, const char* runName);
  virtual int32_t KxAPI_ValidateRun(int32_t runKey, int32_t testKey, int32_t ignored, const char* path);
  virtual int32_t KxAPI_GetUniqueRunName(int32_t first, int32_t second, char* buffer);
  virtual int32_t KxAPI_DeleteStep(int32_t runKey, int32_t stepKey);
  virtual int32_t KxAPI_CreateStepList(const char* sql, int32_t* listSize);
  virtual int32_t KxAPI_StepListMove(int32_t direction, int32_t* runKey, int32_t* stepKey);
  // Test sets and test instances.
  virtual int32_t KxAPI_TestInCycleExists(const char* cycleName, int32_t testKey);
  virtual int32_t KxAPI_AddTestToCycle(const char* cycleName, int32_t testKey, const char* testerName);
  virtual int32_t KxAPI_DeleteTestFromCycle(const char* cycleName, int32_t testKey);
  virtual int32_t KxAPI_SetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName,
                                            const char* value);
  virtual int32_t KxAPI_GetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName,
                                            char* value);
  virtual int32_t KxAPI_GetTestInCycleFieldSize(const char* fieldName, int32_t* fieldSize);
  virtual int32_t KxAPI_CreateTestInCycleList(const char* sql, int32_t* listSize);
  virtual int32_t KxAPI_TestInCycleListMove(int32_t direction, int32_t* testKey);
  virtual int32_t KxAPI_CycleExists(const char* cycleName);
  virtual int32_t KxAPI_CreateCycle(const char* cycleName);
  virtual int32_t KxAPI_SetCycleValue(const char* cycleName, const char* fieldName, const char* value);
  virtual int32_t KxAPI_GetCycleValue(const char* cycleName, const char* fieldName, char* value);
  virtual int32_t KxAPI_GetCycleFieldSize(const char* fieldName, int32_t* fieldSize);
  virtual int32_t KxAPI_CreateCycleList(const char* sql, int32_t* listSize);
  virtual int32_t KxAPI_CycleListMove(int32_t direction, char* cycleName);
  // Runs.
  virtual int32_t KxAPI_CreateRun(const char* cycleName, int32_t testKey, const char* runName, const char* testerName,
                                  const char* runLocation, int32_t* runKey);
  virtual int32_t KxAPI_DeleteRun(int32_t testKey, int32_t runKey);
  virtual int32_t KxAPI_SetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, const char* value);
  virtual int32_t KxAPI_GetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, char* value);
  virtual int32_t KxAPI_GetRunFieldSize(const char* fieldName, int32_t* fieldSize);
  virtual int32_t KxAPI_CreateRunList(const char* sql, int32_t* listSize);
  virtual int32_t KxAPI_RunListMove(int32_t direction, int32_t* testKey, int32_t* runKey);
  // Run steps.
  virtual int32_t KxAPI_AddStepToRun(int32_t unused, int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                     const char* description, const char* path, int32_t lineNumber, int32_t* stepNum);
  virtual int32_t KxAPI_AddStepToRunEx(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                       const char* description, const char* path, int32_t lineNumber, int32_t mode,
                                       int32_t* stepNum);
  virtual int32_t KxAPI_SetStepValue(int32_t runKey, int32_t stepNum, const char* fieldName, const char* value);
  virtual int32_t KxAPI_GetStepValue(int32_t runKey, int32_t stepKey, const char* fieldName, char* value);
  virtual int32_t KxAPI_GetStepFieldSize(const char* fieldName, int32_t* fieldSize);
  // The user name of the last connect (UTF-8); empty when not served.
  virtual std::string GetOldServerUserName();
  // The error texts; `buffer` holds 1024 bytes.
  virtual int32_t KxAPI_GetLastErrorString(char* buffer);
  virtual int32_t KxAPI_GetStackErrorString(char* buffer);

 protected:
  // The answer of a member not served: 556 and its text as the last error text.
  static int32_t NotServed(const char* exportName);
};

// The installed back end, or null.
OldServerBackEnd* OldServer();
// Installs `backEnd` (null removes it) and hands back the one before.
std::unique_ptr<OldServerBackEnd> SetOldServerBackEnd(std::unique_ptr<OldServerBackEnd> backEnd);

// The answer of the initialisations with no back end installed.
inline constexpr const char16_t* kNoOldServerText = u"The old-server back end is not available.";
