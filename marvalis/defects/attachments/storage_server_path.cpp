#include "defects/attachments/storage_server_path.h"

#include "connection/bypass_guard.h"
#include "kx/com/combstr.h"

namespace Global {

void PutAttachmentServerPath(IExtendedStorage& storage, const CBstr& folder, const CRemApiLinkXPtr&) {
  // Raised for this thread and this put alone: another thread of the connection keeps its checks.
  CInternalOperationGuard internal;
  try {
    static_cast<void>(storage.put_ServerPath(CComBSTR(folder.GetString())));
  } catch (...) {
    // Ignored as a failed put is.
  }
}

}  // namespace Global
