// The flat client API of libbrisquet.so: every export by family. Results: 0 success, 1 nothing to
// work on (no connection object), 2 failure with the reason in the last error text, which the next
// KxAPI_GetLastErrorString or KxAPI_GetStackErrorString hands out once; a few exports return
// further codes. Texts in and out are UTF-8 (the platform's ANSI code page); a null text argument
// reads as the empty text. Text results go into caller buffers of 1024 bytes (at most 1022 bytes
// and the terminator), of 256 bytes (254 and the terminator) or of a size passed by reference; a
// cut never splits a UTF-8 sequence.
#pragma once

#include <stdint.h>

#include "kx/variant.h"

// The library's file name, where a host loads it by name.
#define KXAPI_LIBRARY_FILE "libbrisquet.so"

#define KXAPI extern "C" __attribute__((visibility("default")))

// Frame and error texts.
KXAPI int32_t KxAPI_GetLastErrorString(char* buffer);   // 1024 bytes
KXAPI int32_t KxAPI_GetStackErrorString(char* buffer);  // 1024 bytes
// The connection object's version number: -1 before any, 600 in old-server mode.
KXAPI int32_t GetKxVersion();

// Connection: creating the connection object or taking over the host's.
// Creates the connection object for `server`; `other` only for the old-server back end.
KXAPI int32_t KxServerInitInstance(const char* other, const char* server);
// The same; the time-out in seconds and the further integer only for the old-server back end.
KXAPI int32_t KxServerInitInstanceEx(const char* server, int32_t timeout, int32_t further);
// Ends the connection object's server session and drops the object.
KXAPI void KxServerRelease();
// 0: the server answers a test query (or no project is open); 1 no object; 2 failure.
KXAPI int32_t KxCheckServer();
// Takes over the host's connection object: 0, or 2 when one is in place.
KXAPI int32_t SetKxConnection(VARIANT connection);
// Takes over the host's connection object with its names; `ignored` is not read.
KXAPI int32_t KxAPI_InitKxClient(VARIANT connection, const char* server, const char* user, const char* password,
                                 const char* domain, const char* project, void* ignored);
// The current connection into the caller's VARIANT (its earlier content released).
KXAPI void GetKxConnection(VARIANT* connection);
// The same; from version 721 on the oldest class's connection, made and connected once.
KXAPI int32_t GetKxConnectionEx(VARIANT* connection);
// The LAN-only mode: set (a negative mode decides again on the next read), read (0 or 1).
KXAPI int32_t SetLANOnlyMode(int32_t mode);
KXAPI int32_t GetLANOnlyMode();

// Session: connecting the connection object to a project, the domain and project lists, closing.
// Opens `dbPath` (a project, or domain "." project from version 750) as the user, re-using the
// project the object has open for the same names; `testRepository` only for the old-server back end.
KXAPI int32_t KxAPI_Connect(const char* dbPath, const char* testRepository, const char* userName,
                            const char* password);
KXAPI int32_t KxAPI_ConnectEx(const char* domain, const char* project, const char* userName, const char* password);
// Empties the caches, releases the second connection and closes the project; the object stays.
KXAPI int32_t KxAPI_Disconnect();
KXAPI int32_t KxAPI_UnInitKxClient();
// The lists go into the list cursor; the getters read item `index` (0-based) into 1024 bytes.
KXAPI int32_t KxAPI_CreateDomainList(int32_t* count);
KXAPI int32_t KxAPI_GetDomainFromList(int32_t index, char* buffer);
KXAPI int32_t KxAPI_CreateKxDatabasesList(int32_t* count);
KXAPI int32_t KxAPI_CreateKxDatabasesListDmn(const char* domain, int32_t* count);
KXAPI int32_t KxAPI_GetDatabaseNameFromList(int32_t index, char* buffer);
// One field record per project ("dbname"), into a buffer of *length bytes; *length becomes the
// text's length + 1. The Dmn form lists the projects of `domain` for that one call.
KXAPI int32_t KxAPI_CreateKxDatabasesListEx(int32_t* length, char* buffer);
KXAPI int32_t KxAPI_CreateKxDatabasesListExDmn(const char* domain, int32_t* length, char* buffer);

// Tests. PathMode 2 asks for the test's client folder while the LAN-only mode is off; any other value
// for the path the server gives. Paths go into 1024 bytes.
KXAPI int32_t KxAPI_CreateTest(int32_t pathMode, const char* testName, const char* testType, const char* testerName,
                               int32_t nodeId, char* testPath, int32_t* testKey);
// As KxAPI_CreateTest; `newTestName` (21 bytes) receives the given name, at most 20 bytes, whatever the result.
KXAPI int32_t KxAPI_CreateUniqueTest(int32_t pathMode, const char* testName, const char* testType,
                                     const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey,
                                     char* newTestName);
// A new test carrying the other test's fields (not its design steps or attachments).
KXAPI int32_t KxAPI_CopyTest(int32_t pathMode, int32_t fromTestKey, const char* testName, const char* testType,
                             const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey);
KXAPI int32_t KxAPI_DeleteTest(int32_t testKey);
// 0 and the key when the subject folder holds a test of that name, 11 when not.
KXAPI int32_t KxAPI_TestExists(const char* testName, int32_t subjectId, int32_t* testNumber);
// 0 when `path` designates test `testNumber`.
KXAPI int32_t KxAPI_TestIsLegal(int32_t pathMode, int32_t testNumber, const char* path);
// Writes and posts one field; "Subject" (or "TS_SUBJECT") takes a subject node id.
KXAPI int32_t KxAPI_SetTestValue(int32_t testKey, const char* fieldName, const char* value);
// One field (a column or a user label) as text; 2 when it holds 1023 characters or more.
KXAPI int32_t KxAPI_GetTestValue(int32_t testKey, const char* fieldName, char* value);
KXAPI int32_t KxAPI_GetTestFieldSize(const char* fieldName, int32_t* fieldSize);
KXAPI int32_t KxAPI_GetTestFullPath(int32_t pathMode, int32_t testKey, char* path);
KXAPI int32_t KxAPI_GetTestSubjectPath(int32_t testKey, char* path);
// The test whose files lie at `path`; the one at a subject path and name ("[kx]\Subject\A\Login").
KXAPI int32_t KxAPI_FindTestByPath(int32_t pathMode, const char* path, int32_t* testKey);
KXAPI int32_t KxAPI_FindTestBySubjectPath(const char* subjectPath, int32_t* testKey);
// Runs the query into the list cursor (retired above version 920); the move reads TS_TEST_ID.
// Moves: 1 next, 2 previous, 3 first, 4 last, any other value none.
KXAPI int32_t KxAPI_CreateTestList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_TestListMove(int32_t direction, int32_t* testKey);

// Queries and run information. The query answers are field records: one structure record
// ("1" = "name : type : size", ...) and one data record a row; a text goes into a buffer of *length
// bytes (nothing with a length below 1), *length becoming its length + 1. Above version 920 only the
// lock query of a test or component is answered.
KXAPI int32_t KxAPI_RunQuery(const char* sql, int32_t* maxRecCount, int32_t fullBlobs, char* outStructure,
                             char* outData, int32_t* dataLength, int32_t* structureLength);
KXAPI int32_t KxAPI_RunQueryEx(const char* sql, int32_t* recCount, int32_t withFullBlob, char* outStructure,
                               char* outData, int32_t* dataSize, int32_t* structureSize, const char* params,
                               int32_t* rowsAffected);
// The first column of the first row into `value` (`blobSize` bytes and the terminator).
KXAPI int32_t KxAPI_GetBLOBField(const char* tableName, const char* fieldName, const char* whereCondition,
                                 int32_t blobSize, char* value);
// The paths of the test sets that hold the test, joined by ","; the Ex form into *length bytes.
KXAPI int32_t KxAPI_GetCyclesForTestEx(int32_t testKey, char* buffer, int32_t* length);
KXAPI int32_t KxAPI_GetCyclesForTest(int32_t testKey, char* buffer);
// The folder of the run's results with a trailing backslash, into 1024 bytes.
KXAPI int32_t KxAPI_GetResultLocation(int32_t pathMode, int32_t runKey, char* buffer);
// Deletes the runs of that name of the test in the test set (retired above version 920).
KXAPI int32_t KxAPI_DeleteDuplicateRuns(int32_t testKey, const char* testSet, const char* runName);
KXAPI int32_t KxAPI_ValidateRun(int32_t runKey, int32_t testKey, int32_t ignored, const char* path);
KXAPI int32_t KxAPI_GetUniqueRunName(int32_t first, int32_t second, char* buffer);
KXAPI int32_t KxAPI_DeleteStep(int32_t runKey, int32_t stepKey);
// Runs the query into the list cursor; the move reads ST_RUN_ID and ST_ID.
KXAPI int32_t KxAPI_CreateStepList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_StepListMove(int32_t direction, int32_t* runKey, int32_t* stepKey);

// Test sets and the tests in them (test instances). A test-set argument is a name (its folder path,
// a backslash and the name) or a field record with "test_set" and "testcycle_id".
KXAPI int32_t KxAPI_TestInCycleExists(const char* cycleName, int32_t testKey);
KXAPI int32_t KxAPI_AddTestToCycle(const char* cycleName, int32_t testKey, const char* testerName);
KXAPI int32_t KxAPI_DeleteTestFromCycle(const char* cycleName, int32_t testKey);
KXAPI int32_t KxAPI_SetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName,
                                        const char* value);
KXAPI int32_t KxAPI_GetTestInCycleValue(const char* cycleName, int32_t testKey, const char* fieldName,
                                        char* value);
KXAPI int32_t KxAPI_GetTestInCycleFieldSize(const char* fieldName, int32_t* fieldSize);
KXAPI int32_t KxAPI_CreateTestInCycleList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_TestInCycleListMove(int32_t direction, int32_t* testKey);
KXAPI int32_t KxAPI_CycleExists(const char* cycleName);
KXAPI int32_t KxAPI_CreateCycle(const char* cycleName);
KXAPI int32_t KxAPI_SetCycleValue(const char* cycleName, const char* fieldName, const char* value);
KXAPI int32_t KxAPI_GetCycleValue(const char* cycleName, const char* fieldName, char* value);
KXAPI int32_t KxAPI_GetCycleFieldSize(const char* fieldName, int32_t* fieldSize);
KXAPI int32_t KxAPI_CreateCycleList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_CycleListMove(int32_t direction, char* cycleName);
KXAPI int32_t KxAPI_CycleIDListMove(int32_t direction, int32_t* cycleId);

// Runs of a test instance; the run value is cut to 254 bytes; the list move reads RN_TEST_ID and
// RN_RUN_ID.
// A new run of the test in the test set (an unknown set: the default one, the test added to it).
KXAPI int32_t KxAPI_CreateRun(const char* cycleName, int32_t testKey, const char* runName, const char* testerName,
                              const char* runLocation, int32_t* runKey);
KXAPI int32_t KxAPI_DeleteRun(int32_t testKey, int32_t runKey);
KXAPI int32_t KxAPI_SetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, const char* value);
KXAPI int32_t KxAPI_GetRunValue(int32_t testKey, int32_t runKey, const char* fieldName, char* value);
KXAPI int32_t KxAPI_GetRunFieldSize(const char* fieldName, int32_t* fieldSize);
KXAPI int32_t KxAPI_CreateRunList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_RunListMove(int32_t direction, int32_t* testKey, int32_t* runKey);

// Run steps: added through the current run's buffer (the first argument of KxAPI_AddStepToRun is not
// read); a step of the held block is written and read in the buffer; step values into 1024 bytes.
KXAPI int32_t KxAPI_AddStepToRun(int32_t unused, int32_t testKey, int32_t runKey, const char* stepName,
                                 const char* stepStatus, const char* description, const char* path,
                                 int32_t lineNumber, int32_t* stepNum);
KXAPI int32_t KxAPI_AddStepToRunEx(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                   const char* description, const char* path, int32_t lineNumber, int32_t mode,
                                   int32_t* stepNum);
KXAPI int32_t KxAPI_SetStepValue(int32_t runKey, int32_t stepNum, const char* fieldName, const char* value);
KXAPI int32_t KxAPI_GetStepValue(int32_t runKey, int32_t stepKey, const char* fieldName, char* value);
KXAPI int32_t KxAPI_GetStepFieldSize(const char* fieldName, int32_t* fieldSize);

// Retired user, host, host-group and subject-node move exports: each clears the last error text and
// answers 2 without reading its arguments or writing its outputs.
KXAPI int32_t KxAPI_UserExists(const char* userName);
KXAPI int32_t KxAPI_CreateUser(const char* userName);
KXAPI int32_t KxAPI_SetUserValue(const char* userName, const char* fieldName, const char* value);
KXAPI int32_t KxAPI_GetUserValue(const char* userName, const char* fieldName, char* value);
KXAPI int32_t KxAPI_GetUserFieldSize(const char* fieldName, int32_t* fieldSize);
KXAPI int32_t KxAPI_CreateUserList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_UserListMove(int32_t direction, char* userName);
KXAPI int32_t KxAPI_HGroupExists(const char* groupName);
KXAPI int32_t KxAPI_DeleteHGroup(const char* groupName);
KXAPI int32_t KxAPI_CreateHGroup(const char* groupName);
KXAPI int32_t KxAPI_CreateHGroupList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_HGroupListMove(int32_t direction, char* groupName);
KXAPI int32_t KxAPI_HostExists(const char* hostName);
KXAPI int32_t KxAPI_DeleteHost(const char* hostName);
KXAPI int32_t KxAPI_CreateHost(const char* hostName, const char* hostDescription, const char* hostRexServer);
KXAPI int32_t KxAPI_CreateHostList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_HostListMove(int32_t direction, char* hostName, char* description);
KXAPI int32_t KxAPI_AddHostToGroup(const char* groupName, const char* hostName);
KXAPI int32_t KxAPI_DeleteHostFromGroup(const char* hostName, const char* groupName);
KXAPI int32_t KxAPI_DeleteHostFromAllGroups(const char* hostName);
KXAPI int32_t KxAPI_CreateHostInGroupList(const char* sql, int32_t* listSize);
KXAPI int32_t KxAPI_HostInGroupListMove(int32_t direction, char* hostName);
KXAPI int32_t KxAPI_HostInGroupExists(const char* groupName, const char* hostName);
KXAPI int32_t KxAPI_GetHostDescription(const char* hostName, char* description);
KXAPI int32_t KxAPI_GetHostRexServer(const char* hostName, char* rexServer);
KXAPI int32_t KxAPI_TreeMoveNodeID(int32_t sourceNode, int32_t targetNode);
KXAPI int32_t KxAPI_TreeMoveNodePath(const char* source, const char* target);

// Current context: the objects of a testing tool's context as automation objects (new references,
// the caller releases them; the out VARIANT is null on failure), the server's time, the new-defect
// form, names and folder contents, and the current run's steps.
KXAPI int32_t KxAPI_GetCurrentConnection(VARIANT* connection);
KXAPI int32_t KxAPI_CurrentTest(int32_t testKey, VARIANT* test);
KXAPI int32_t KxAPI_CurrentTestSet(int32_t testSetKey, VARIANT* testSet);
// 556 on an object model of version 720 or below.
KXAPI int32_t KxAPI_CurrentRun(int32_t runKey, VARIANT* run);
// The test instance (`instance`, negative for the test's lowest) of test `testKey` in the test set of
// the argument (a name or a field record), from a connection of the library's own to the project.
KXAPI int32_t KxAPI_CurrentTSTest(const char* testSet, int32_t testKey, int32_t instance, VARIANT* testInstance);
// The server's date and time as an OLE automation date.
KXAPI int32_t KxAPI_GetServerTime(double* serverTime);
// The new-defect form of the suite's client: a field's value, and showing it. 71 when no form can
// be made for the current connection.
KXAPI int32_t KxAPI_NewBugFieldValue(const char* fieldName, const char* value);
KXAPI int32_t KxAPI_ShowNewBugForm();
// Names into 1024 bytes: the test's name; its subject path, "\" and name (the name alone in the
// root folder); the test-set name of a test-set argument (a name or a field record).
KXAPI int32_t KxAPI_GetTestName(int32_t testKey, char* testName);
KXAPI int32_t KxAPI_GetTestSubjectPathWithName(int32_t testKey, char* path);
KXAPI int32_t KxAPI_GetTSName(const char* testSet, char* testSetName);
// The keys of the tests of subject folder `nodeId` (with its subfolders when `recursive` is not 0)
// as a VT_ARRAY | VT_I4 of bounds 0 and count - 1.
KXAPI int32_t KxAPI_GetFolderContent(int32_t nodeId, int32_t recursive, VARIANT* tests);
// Posts the current run's buffered steps.
KXAPI int32_t KxAPI_FlushRunSteps();
// Adds a step to run `runKey` of test `testKey` (buffered, posted in blocks); `stepTime` an OLE
// date, -1 for the server's time; *stepNum receives the step's number.
KXAPI int32_t KxAPI_AddStepToRunExEx(int32_t testKey, int32_t runKey, const char* stepName, const char* stepStatus,
                                     const char* description, const char* path, int32_t lineNumber, int32_t mode,
                                     double stepTime, int32_t* stepNum);
// Empty the session caches (posting the current run's steps), and refresh and empty the tests cache.
KXAPI void KxAPI_CleanUpCache();
KXAPI void KxAPI_CleanUpTestsCache();
