// The user, host, host-group and subject-node move exports that old callers still link against.
// None of them does any work: each clears the last error text and answers 2, reading no argument,
// writing no output and never asking the old-server back end or the connection.
#include <mutex>

#include "frame/module_state.h"
#include "kxapi.h"

namespace {

// The common body of the exports below. It takes no parameters, so an export has nothing to hand
// on, and the caller's buffers and handles keep their contents. The catch together with noexcept
// keeps C++ exceptions from reaching callers across the exported interface.
int32_t RetiredExportAnswer() noexcept {
  try {
    // The error text is shared module state, so it is cleared under the module lock. The mutex is
    // recursive: a thread that holds it already can enter here without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    FlatApi().lastError.clear();
  } catch (...) {
  }
  // Reached on both paths: if taking the lock throws, the old text stays and the answer is still
  // 2.
  return 2;
}

}  // namespace

// The existence questions answer 2 as well, so a caller must not take a non-zero answer for yes.
// The parameters are left unnamed because they are not read.
KXAPI int32_t KxAPI_UserExists(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateUser(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_SetUserValue(const char*, const char*, const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_GetUserValue(const char*, const char*, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_GetUserFieldSize(const char*, int32_t*) { return RetiredExportAnswer(); }
// No list is made, and the integer behind the pointer keeps the value the caller gave it.
KXAPI int32_t KxAPI_CreateUserList(const char*, int32_t*) { return RetiredExportAnswer(); }
// The text buffer gets no terminator either, so its contents mean nothing after the call.
KXAPI int32_t KxAPI_UserListMove(int32_t, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HGroupExists(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_DeleteHGroup(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateHGroup(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateHGroupList(const char*, int32_t*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HGroupListMove(int32_t, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HostExists(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_DeleteHost(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateHost(const char*, const char*, const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateHostList(const char*, int32_t*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HostListMove(int32_t, char*, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_AddHostToGroup(const char*, const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_DeleteHostFromGroup(const char*, const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_DeleteHostFromAllGroups(const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_CreateHostInGroupList(const char*, int32_t*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HostInGroupListMove(int32_t, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_HostInGroupExists(const char*, const char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_GetHostDescription(const char*, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_GetHostRexServer(const char*, char*) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_TreeMoveNodeID(int32_t, int32_t) { return RetiredExportAnswer(); }
KXAPI int32_t KxAPI_TreeMoveNodePath(const char*, const char*) { return RetiredExportAnswer(); }
