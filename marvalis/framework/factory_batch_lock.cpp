/*
 * Gathers lock records from a list of entities into one request string, sends it in a single
 * server call and deals the answer back out. The work takes two passes over the same one-based
 * list positions, tied together by a vector of flags that marks which items put a record into the
 * request. Items are reached through small helpers that turn a list position into the batch-lock
 * interface. Nothing is sent until the whole first pass has succeeded, so a bad item stops the
 * call before the server locks anything.
 */
#include "framework/factory_batch_lock.h"

#include <vector>

#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework_entities.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kObjectNotFound = 10750;

// The batch-lock face of a list item: E_INVALIDARG for an item that holds no interface pointer,
// E_NOINTERFACE for one without the interface.
HRESULT BatchLockOf(const VARIANT& item, CComPtr<_IEntitySupportBatchLock>& entity) {
  if (item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) return E_INVALIDARG;
  if (!item.punkVal) return E_NOINTERFACE;
  HRESULT hr = item.punkVal->QueryInterface(KxIidOf<_IEntitySupportBatchLock>(), reinterpret_cast<void**>(&entity));
  if (FAILED(hr) || !entity) return E_NOINTERFACE;
  return S_OK;
}

HRESULT ItemLock(IList* entities, LONG index, CComPtr<_IEntitySupportBatchLock>& entity) {
  // The variant releases its own reference on return; `entity` stays valid through the one
  // QueryInterface added.
  _variant_t item;
  const HRESULT hr = entities->get_Item(index, &item);
  if (FAILED(hr)) return hr;
  return BatchLockOf(item, entity);
}

}  // namespace

namespace Global {

HRESULT LockListItems(CBaseFactory& factory, IList* entities) {
  if (!entities) return E_POINTER;
  return KxDataPartCall(factory, [&]() -> HRESULT {
    LONG count = 0;
    HRESULT hr = entities->get_Count(&count);
    if (FAILED(hr)) return hr;
    if (count <= 0) return S_FALSE;

    CBstr request;
    // Slot i - 1 belongs to list item i. With three items of which the second answers S_FALSE, the
    // flags are true, false, true, and reply records 1 and 2 go to items 1 and 3.
    std::vector<bool> contributed(static_cast<size_t>(count), false);
    bool any = false;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<_IEntitySupportBatchLock> entity;
      hr = ItemLock(entities, i, entity);
      if (FAILED(hr)) return hr;
      CComBSTR text;
      hr = entity->GetLockRecord(&text);
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) continue;
      CFRec record(CBstr(static_cast<BSTR>(text) ? static_cast<BSTR>(text) : u""));
      if (record.ReadRecord() != 1) return E_INVALIDARG;
      const WCHAR* type = record.GetValue(u"TYPE");
      if (!type || CBstr(type).CompareNoCase(factory.TableName().GetString()) != 0) return E_INVALIDARG;
      // Must run before FIELDS and TYPE are removed below, since the header takes both from this
      // record.
      if (!any) {
        CFRec header;
        header.AddItem(u"TYPE", type);
        header.AddItem(u"FIELDS", record.GetValue(u"FIELDS"));
        request += header.GetRecordString();
        any = true;
      }
      record.RemoveItem(u"FIELDS");
      record.RemoveItem(u"TYPE");
      request += record.GetRecordString();
      contributed[static_cast<size_t>(i) - 1] = true;
    }
    if (!any) return S_FALSE;

    CComBSTR reply;
    try {
      ServerCalls(factory.Link()).ObjectLock(CComBSTR(request.GetString()), &reply);
    } catch (const _com_error& error) {
      // The low 16 bits carry the code: 0x800429FE gives 0x29FE, which is 10750.
      if ((static_cast<uint32_t>(error.Error()) & 0xFFFFu) == kObjectNotFound)
        return factory.MakeKxErrorText(kObjectNotFound, CBstr(u"The object does not exists."));
      return factory.MakeKxErrorFromComError(error);
    }

    CFRec replies(CBstr(static_cast<BSTR>(reply) ? static_cast<BSTR>(reply) : u""));
    HRESULT result = S_OK;
    for (LONG j = 1; j <= count; ++j) {
      if (!contributed[static_cast<size_t>(j) - 1]) continue;
      // An entity without its record would stay locked on the server without knowing it.
      if (replies.ReadRecord() != 1)
        return MakeError(E_UNEXPECTED, u"The lock answer holds fewer records than the entities locked.", GUID_NULL,
                         GUID_NULL);
      CComPtr<_IEntitySupportBatchLock> entity;
      // Items are fetched anew, so the pairing relies on the list keeping its order since the
      // first pass.
      hr = ItemLock(entities, j, entity);
      if (FAILED(hr)) return hr;
      VARIANT_BOOL changed = VARIANT_FALSE;
      hr = entity->ApplyLockReply(CComBSTR(replies.GetRecordString().GetString()), &changed);
      // The loop goes on after a failure, because the server has already answered for the later
      // entities too.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
  });
}

}  // namespace Global
