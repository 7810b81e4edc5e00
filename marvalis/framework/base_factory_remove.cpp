// CBaseFactory: the removal of items. Each item is checked and announced first (the first refusal
// or failure ends the removal, and nothing is deleted on the server); then the stored items are
// deleted in one request, dropped from the object cache, and the removal is announced done.
//
// The factory's lock is held only to drop the table's cached lists: the announcements run the
// client's event handlers and the items are made or asked through their COM objects, any of which
// may come back into this factory from another thread.
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/removal_items.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/com/method_boundary.h"

namespace {

// The entity object of one item: the item itself when it is an object.
HRESULT EntityOf(CBaseFactory& factory, const _variant_t& item, CComPtr<IBaseField>& entity) {
  CComPtr<IDispatch> object;
  if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
    item.punkVal->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object));
  } else {
    HRESULT hr = factory.get_Item(item, &object);
    if (FAILED(hr)) return hr;
  }
  if (object) object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity));
  if (!entity) {
    return factory.MakeError(E_INVALIDARG, u"An item to remove is not an entity of the factory.", GUID_NULL,
                             GUID_NULL);
  }
  return S_OK;
}

// The decimal text of a stored entity's id; empty for a new entity (negative id).
HRESULT StoredIdText(CBaseFactory& factory, IBaseField* entity, CBstr& text) {
  text = CBstr();
  _variant_t id;
  HRESULT hr = factory.GetItemId(entity, &id);
  if (FAILED(hr)) return hr;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) {
    return factory.MakeError(E_INVALIDARG, u"An item to remove has no numeric id.", GUID_NULL, GUID_NULL);
  }
  if (number.lVal >= 0) text = CBstr(static_cast<int>(number.lVal));
  return S_OK;
}

// The removal; raises _com_error where the session or the link fails.
HRESULT RemoveItems(CBaseFactory& factory, const VARIANT& ids, bool checkPermissions) {
  std::vector<_variant_t> items;
  HRESULT hr = Global::CollectRemovalItems(ids, items);
  if (hr == E_INVALIDARG) return factory.MakeError(E_INVALIDARG, u"No items to remove were given.", GUID_NULL, GUID_NULL);
  if (FAILED(hr)) return hr;
  {
    CBaseFactory::LockGuard guard(factory);
    hr = factory.RemoveCachedLists(CBaseFactory::kEmptyFilter);
    if (FAILED(hr)) return hr;
  }

  const bool check = checkPermissions && factory.SkipRemovePermissionCheck() != 1;
  const CBstr user = factory.Link().UserSession() ? factory.Link().UserSession()->UserName() : CBstr();
  CBstr idsText;
  for (const _variant_t& item : items) {
    CComPtr<IBaseField> entity;
    hr = EntityOf(factory, item, entity);
    if (FAILED(hr)) return hr;
    if (check) {
      hr = factory.VerifyRemoveItem(entity, factory.TableName(), user);
      if (FAILED(hr)) return hr;
    }
    _variant_t object(static_cast<IDispatch*>(entity.p), true);
    if (factory.Link().Fire_OnDeletingItem(CComBSTR(factory.TableName().GetString()), object) == VARIANT_FALSE) {
      return factory.MakeKxErrorId(EVENT_ERR_DISABLE, 429);
    }
    CBstr idText;
    hr = StoredIdText(factory, entity, idText);
    if (FAILED(hr)) return hr;
    if (idText.IsEmpty()) continue;
    if (!idsText.IsEmpty()) idsText += u',';
    idsText += idText;
  }
  if (idsText.IsEmpty()) return S_OK;

  CBstr deleted;
  CBstr record;
  hr = factory.DeleteItems(idsText, deleted, record);
  if (FAILED(hr)) return hr;
  const std::u16string deletedText(deleted.GetString() ? deleted.GetString() : u"");
  size_t start = 0;
  while (start <= deletedText.size()) {
    size_t end = deletedText.find(u',', start);
    if (end == std::u16string::npos) end = deletedText.size();
    const std::u16string piece = deletedText.substr(start, end - start);
    if (!piece.empty()) {
      _variant_t id(static_cast<LONG>(_wtol(piece.c_str())));
      (void)factory.UncacheItem(id);
    }
    start = end + 1;
  }
  hr = factory.AfterDeleteItems(idsText, deleted, record);
  if (FAILED(hr)) return hr;
  factory.Link().Fire_OnDeleteItem(CComBSTR(factory.TableName().GetString()));
  return hr;
}

}  // namespace

HRESULT CBaseFactory::RemoveItem(const VARIANT& ids, bool checkPermissions) {
  return KxDataPartComCall(*this, [&]() -> HRESULT {
    return RemoveItems(*this, ids, checkPermissions);
  });
}

HRESULT CBaseFactory::DeleteItems(const CBstr&, CBstr& deletedIds, CBstr&) {
  // Deleting on the server is each factory class's own request; the base deletes nothing.
  deletedIds = CBstr();
  return S_OK;
}

HRESULT CBaseFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr&) { return S_OK; }
