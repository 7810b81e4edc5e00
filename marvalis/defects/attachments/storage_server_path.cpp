#include "defects/attachments/storage_server_path.h"

#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "kx/com/combstr.h"

namespace Global {

void PutAttachmentServerPath(IExtendedStorage& storage, const CBstr& folder, const CRemApiLinkXPtr& link) {
  CRemApiContext* context = link.Context();
  const LONG earlier = context ? context->Flag() : 0;
  if (context) context->SetFlag(1);
  try {
    static_cast<void>(storage.put_ServerPath(CComBSTR(folder.GetString())));
  } catch (...) {
    // Ignored as a failed put is.
  }
  if (context) context->SetFlag(earlier);
}

}  // namespace Global
