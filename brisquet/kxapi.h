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
