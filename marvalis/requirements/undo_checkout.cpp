/*
 * Sends one server request that undoes the check-out of all listed items, then brings the
 * factory's cached entities in line with the reply.
 */
#include "requirements/undo_checkout.h"

#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework/join_list_ids.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace Global {

HRESULT UndoCheckout(CBaseFactory& factory, IList* items) {
  // Tested outside KxDataPartCall, so a null list returns a bare E_POINTER without involving the
  // factory.
  if (!items) return E_POINTER;
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CBstr ids;
    const HRESULT joined = JoinListIds(items, ids);
    if (FAILED(joined)) return joined;
    CFRec request;
    request.AddItem(u"TABLE_NAME", GetObjectTypeManager().GetTableName(factory.EntityType()).GetString());
    request.AddItem(u"OBJKEY", ids.GetString());
    CComBSTR reply;
    ServerCalls(factory.Link())
        .GenericFRecCall(CComBSTR(u"UndoCheckout"), CComBSTR(request.GetRecordString().GetString()), &reply);
    // The server call has returned by now, so a failure here concerns the cache update alone.
    // Other success codes are folded into S_OK.
    const HRESULT updated = factory.UpdateCachedEntities(KxBstrText(reply));
    return FAILED(updated) ? updated : S_OK;
  });
}

}  // namespace Global
