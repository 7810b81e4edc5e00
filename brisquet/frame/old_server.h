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
