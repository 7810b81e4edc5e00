#include "frame/old_server.h"

#include <utility>

#include "frame/caller_buffer.h"
#include "frame/module_state.h"
#include "kx/codepage.h"

namespace {

std::unique_ptr<OldServerBackEnd>& Slot() {
  static std::unique_ptr<OldServerBackEnd> backEnd;
  return backEnd;
}

}  // namespace

int32_t OldServerBackEnd::NotServed(const char* exportName) {
  FlatApi().lastError = KxFromUtf8(exportName) + u" is not supported by the old-server back end.";
  return 556;
}

int32_t OldServerBackEnd::KxServerInitInstance(const char*, const char*) { return NotServed("KxServerInitInstance"); }
int32_t OldServerBackEnd::KxServerInitInstanceEx(const char*, int32_t, int32_t) {
  return NotServed("KxServerInitInstanceEx");
}
void OldServerBackEnd::KxServerRelease() { NotServed("KxServerRelease"); }
int32_t OldServerBackEnd::KxCheckServer() { return NotServed("KxCheckServer"); }
int32_t OldServerBackEnd::KxAPI_Connect(const char*, const char*, const char*, const char*) {
  return NotServed("KxAPI_Connect");
}
int32_t OldServerBackEnd::KxAPI_Disconnect() { return NotServed("KxAPI_Disconnect"); }
int32_t OldServerBackEnd::KxAPI_CreateKxDatabasesList(int32_t*) { return NotServed("KxAPI_CreateKxDatabasesList"); }
int32_t OldServerBackEnd::KxAPI_GetDatabaseNameFromList(int32_t, char* buffer) {
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetDatabaseNameFromList");
}
int32_t OldServerBackEnd::KxAPI_CreateKxDatabasesListEx(int32_t*, char*) {
  return NotServed("KxAPI_CreateKxDatabasesListEx");
}
std::string OldServerBackEnd::GetOldServerUserName() { return {}; }
int32_t OldServerBackEnd::KxAPI_GetLastErrorString(char* buffer) {
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetLastErrorString");
}
int32_t OldServerBackEnd::KxAPI_GetStackErrorString(char* buffer) {
  WriteBuffer1024(buffer, u"");
  return NotServed("KxAPI_GetStackErrorString");
}

OldServerBackEnd* OldServer() { return Slot().get(); }

std::unique_ptr<OldServerBackEnd> SetOldServerBackEnd(std::unique_ptr<OldServerBackEnd> backEnd) {
  std::lock_guard<std::recursive_mutex> guard(ModuleLock());
  return std::exchange(Slot(), std::move(backEnd));
}
