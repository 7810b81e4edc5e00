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
