/*
 * Gives a factory list its fields, refresh, ratios and ids. Apart from the ratios, the work
 * depends on the store's mode: a server-backed store answers from its factory and its stored ids,
 * while in object mode the project's system fields and the item objects are asked. The ratios are
 * shared by SetRatios and get_Ratio under ratiosLock_ and tied to the items by position alone.
 */
#include "framework/factory_list_base.h"

#include "connection/server_link.h"
#include "framework/list_method.h"
#include "kx/comerror.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/containers/list_items.h"

namespace {

const LONG kNotConnected = 1021;  // KxOLE_DBNOTCONNECTED: "Project is not connected."

// Turns a failed HRESULT into a thrown _com_error, since the id functions below return bool or
// void and cannot pass it back.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace

template <class IMain>
HRESULT CBaseFactoryList<IMain>::get_Fields(IList** fields) {
  return ListMethod<IMain>(this, "get_Fields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    // Tested before the mode, so a server-backed list needs a connected project too.
    if (!this->Link().UserSession()) return this->MakeKxErrorCode(kNotConnected);
    if (this->Items().IsServerBacked()) return this->Items().GetFields(fields);
    CComPtr<CSystemFields> systemFields;
    HRESULT hr = Global::GetProjectSystemFields(this->Link(), systemFields);
    if (FAILED(hr)) return hr;
    if (!systemFields) return this->MakeKxErrorCode(kNotConnected);
    return systemFields->GetFieldsList(tableName_, this->Link(), fields);
  });
}

template <class IMain>
HRESULT CBaseFactoryList<IMain>::Refresh() {
  return ListMethod<IMain>(this, "Refresh", [&]() -> HRESULT { return this->Items().Refresh(filterText_.GetString()); });
}

template <class IMain>
HRESULT CBaseFactoryList<IMain>::get_Ratio(LONG index, LONG* ratio) {
  return ListMethod<IMain>(this, "get_Ratio", [&]() -> HRESULT {
    if (!ratio) return E_POINTER;
    *ratio = 0;
    const LONG count = this->Items().size();
    // The index counts from 1: with three items 1 to 3 pass, and 3 reads ratios_[2].
    if (index < 1 || index > count) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(ratiosLock_);
    // Items added or removed since the creator filled the ratios leave them meaningless.
    if (ratios_.size() != static_cast<size_t>(count)) return S_FALSE;
    *ratio = ratios_[static_cast<size_t>(index - 1)];
    return S_OK;
  });
}

template <class IMain>
void CBaseFactoryList<IMain>::SetRatios(std::vector<LONG> ratios) {
  std::lock_guard<std::mutex> guard(ratiosLock_);
  // The old ratios move into the parameter, so they are freed after the guard has released the
  // lock.
  ratios_.swap(ratios);
}

template <class IMain>
bool CBaseFactoryList<IMain>::IsValidItem(const VARIANT& item) {
  if (item.vt != VT_DISPATCH) return false;
  // A server-backed list keeps only ids: an object that is no entity has none.
  return !this->Items().IsServerBacked() || Global::ListItemAs<IBaseField>(item);
}

template <class IMain>
bool CBaseFactoryList<IMain>::ItemId(const VARIANT& item, _variant_t& id) {
  // An item of a host list that is no IHost still gets its chance as an entity below.
  if (hostItems_) {
    if (CComPtr<IHost> host = Global::ListItemAs<IHost>(item)) {
      Check(host->get_Field(_bstr_t(u"HO_ID"), id.GetAddress()));
      return true;
    }
  }
  CComPtr<IBaseField> entity = Global::ListItemAs<IBaseField>(item);
  if (!entity) return false;
  Check(entity->get_ID(id.GetAddress()));
  return true;
}

template <class IMain>
void CBaseFactoryList<IMain>::CollectIds(IList* ids) {
  _vector& items = this->Items();
  if (items.IsServerBacked()) {
    // The ids as stored: no entity is made for them.
    const LONG count = items.size();
    for (LONG i = 0; i < count; ++i) Check(ids->Add(items.IdAt(i)));
    return;
  }
  if (!hostItems_) {
    CBaseListOf<IMain>::CollectIds(ids);
    return;
  }
  const LONG count = items.size();
  for (LONG i = 0; i < count; ++i) {
    _variant_t id;
    // Items that are no entity are skipped, so the result can be shorter than the list and its
    // positions need not match.
    if (ItemId(items.at(i), id)) Check(ids->Add(id));
  }
}

// The header declares these two extern, so the member bodies above are compiled here; a further
// main interface needs its own line in both places.
template class CBaseFactoryList<IFactoryList>;
template class CBaseFactoryList<IHierarchySupportList>;
