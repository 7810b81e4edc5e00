/*
 * Binds a newly made list to its factory and hands the caller a counted IList reference. Both Fill
 * overloads end in the same template; the hierarchy one stores its flags first.
 */
#include "framework/factory_list.h"

#include "connection/server_link.h"

namespace kx_factory_list_detail {

namespace {

// The list is held from the start, so a failure releases it.
template <class List>
HRESULT FillList(List& list, const FactoryListArguments& arguments, IList** out) {
  CComPtr<IList> held;
  HRESULT hr = static_cast<IFactoryList*>(&list)->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&held));
  if (FAILED(hr)) return hr;
  if (!arguments.link) return E_POINTER;
  list.Link() = *arguments.link;
  list.SetTableName(arguments.tableName);
  list.SetFilterText(arguments.filterText);
  _vector& items = list.Items();
  // A hierarchical list counts as server-backed even when the serverBacked flag is false.
  const bool serverBacked = arguments.hierarchical || arguments.serverBacked;
  items.SetServerList(arguments.factory, serverBacked);
  // In object mode the ids and their count are ignored, and the list starts without them.
  if (serverBacked) items.SetIds(arguments.ids, arguments.idCount);
  list.SetTotalCount(arguments.totalCount);
  *out = held.Detach();
  return S_OK;
}

}  // namespace

HRESULT Fill(CBaseFactoryList<IFactoryList>& list, const FactoryListArguments& arguments, IList** out) {
  return FillList(list, arguments, out);
}

HRESULT Fill(CHierarchyFactoryList& list, const FactoryListArguments& arguments, IList** out) {
  list.SetInFilterFlags(arguments.inFilter);
  return FillList(list, arguments, out);
}

}  // namespace kx_factory_list_detail
