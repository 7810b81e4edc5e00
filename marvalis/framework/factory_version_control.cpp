/*
 * Turns a list of entities into one server request and feeds the reply back into the factory's
 * cache. Check-out and check-in share SendListVersionRequest and differ in the function name and
 * the VERSION item; the count builds its request from the factory alone. These calls run their
 * body inside KxDataPartCall, which turns an exception into the returned HRESULT. The undo sends
 * nothing itself: it forwards to a process-wide operation that has to be installed first.
 */
#include "framework/factory_version_control.h"

#include <atomic>

#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework/join_list_ids.h"
#include "framework_entities.h"
#include "framework_entity_services.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"

namespace {

// Atomic, so that installing on one thread and calling on another need no lock; null means that no
// undo is installed.
std::atomic<Global::UndoCheckOutOperation> g_undoCheckOut{nullptr};

// The version a check-out of the list asks for: -1 unless the list holds exactly one entity whose
// version data is not its current version.
LONG CheckOutVersion(IList* items) {
  LONG count = 0;
  if (FAILED(items->get_Count(&count)) || count != 1) return -1;
  _variant_t item;
  // The list counts from 1, so this is its sole item.
  if (FAILED(items->get_Item(1, &item))) return -1;
  CComPtr<IVersionedEntity> versioned = Global::ListItemAs<IVersionedEntity>(item);
  CComPtr<IDispatch> data;
  if (!versioned || FAILED(versioned->get_VersionData(&data)) || !data) return -1;
  CComPtr<IVersionData> version;
  if (FAILED(data->QueryInterface(KxIidOf<IVersionData>(), reinterpret_cast<void**>(&version))) || !version) return -1;
  VARIANT_BOOL current = VARIANT_TRUE;
  LONG number = -1;
  // A failed read gives -1 just as a current version does, so a number is sent only when the data
  // says it is not current. One item with IsCurrent false and VersionNumber 7 gives 7; two such
  // items give -1.
  if (FAILED(version->get_IsCurrent(&current)) || current == VARIANT_TRUE) return -1;
  if (FAILED(version->get_VersionNumber(&number))) return -1;
  return number;
}

CBstr RegisteredTable(const CBaseFactory& factory) {
  return Global::GetObjectTypeManager().GetTableName(factory.EntityType());
}

// The check-in or check-out of a list's entities: TABLE_NAME, OBJKEY (JoinListIds), COMMENTS and,
// for a check-out, VERSION; the reply applied to the factory's cached entities. A failed join is
// answered and nothing sent.
HRESULT SendListVersionRequest(CBaseFactory& factory, IList* items, BSTR comments, const WCHAR* function,
                               bool withVersion) {
  if (!items) return E_POINTER;
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CBstr ids;
    const HRESULT joined = Global::JoinListIds(items, ids);
    if (FAILED(joined)) return joined;
    CFRec request;
    request.AddItem(u"TABLE_NAME", RegisteredTable(factory).GetString());
    request.AddItem(u"OBJKEY", ids.GetString());
    request.AddString(u"COMMENTS", comments ? comments : u"");
    if (withVersion) request.AddLong(u"VERSION", CheckOutVersion(items));
    CComBSTR reply;
    Global::ServerCalls(factory.Link())
        .GenericFRecCall(CComBSTR(function), CComBSTR(request.GetRecordString().GetString()), &reply);
    const HRESULT updated =
        factory.UpdateCachedEntities(CBstr(static_cast<BSTR>(reply) ? static_cast<BSTR>(reply) : u""));
    // Any success code becomes S_OK. A failure here comes after the server call has returned, so
    // it does not mean that the request was not sent.
    return FAILED(updated) ? updated : S_OK;
  });
}

}  // namespace

namespace Global {

HRESULT CheckOutEntities(CBaseFactory& factory, IList* items, BSTR comments) {
  return SendListVersionRequest(factory, items, comments, u"CheckOut", true);
}

HRESULT CheckInEntities(CBaseFactory& factory, IList* items, BSTR comments) {
  return SendListVersionRequest(factory, items, comments, u"CheckIn", false);
}

HRESULT GetCheckedOutEntitiesCount(CBaseFactory& factory, LONG* count) {
  if (!count) return E_POINTER;
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CFRec request;
    request.AddItem(u"TABLE_NAME", RegisteredTable(factory).GetString());
    // -1 means that the owner key holds no number; PARENT_ID is then left out instead of being
    // sent as -1.
    const LONG parent = CExtensibleID::ParseNumericId(factory.OwnerKey().id);
    if (parent != -1) request.AddLong(u"PARENT_ID", parent);
    CComBSTR reply;
    ServerCalls(factory.Link())
        .GenericFRecCall(CComBSTR(u"GetCheckedOutCount"), CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(CBstr(static_cast<BSTR>(reply) ? static_cast<BSTR>(reply) : u""));
    // Gathered in a local, so an exception while the reply is read leaves the caller's count
    // unwritten; a reply that yields no record counts as 0.
    LONG counted = 0;
    if (answer.ReadRecord() == 1) counted = answer.GetLongValue(u"VC_CHECKED_OUT_COUNT");
    *count = counted;
    return S_OK;
  });
}

UndoCheckOutOperation SetUndoCheckOutOperation(UndoCheckOutOperation operation) {
  // The swap is one atomic step, so concurrent installers each get back exactly the operation they
  // replaced.
  return g_undoCheckOut.exchange(operation);
}

HRESULT UndoCheckOutEntities(CBaseFactory& factory, IList* items) {
  // Loaded once, so the pointer tested is the pointer called even if another thread swaps it
  // meanwhile.
  const UndoCheckOutOperation undo = g_undoCheckOut.load();
  if (!undo) return MakeError(E_NOTIMPL, u"The undo check-out is not available.", GUID_NULL, GUID_NULL);
  return undo(factory, items);
}

}  // namespace Global
