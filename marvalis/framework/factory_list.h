// The factory lists as COM classes, and their creator.
//
// CFactoryList<T> and CHierarchySupportList<T> exist for every entity class T; all of one template
// are one class underneath (CFactoryListObject, CHostFactoryListObject, CHierarchyListObject): T
// only names the list's kind of entity. The one difference is the list of hosts: it has no
// multi-interface IDispatch (late binding reaches IFactoryList and IList alone) and reads a
// host's id from its field HO_ID. The host entity class says so with
//   template <> struct KxFactoryListOfHosts<CHost> : std::true_type {};
#pragma once

#include <type_traits>
#include <vector>

#include "framework/factory_list_base.h"
#include "framework/factory_list_hierarchy.h"
#include "kx/com/coclass.h"
#include "runtime/com/x_multi_dual_impl.h"

// Every factory list but the hosts': one IDispatch reaches IFactoryList and IList2.
class CFactoryListObject : public XMultiDualImpl, public CBaseFactoryList<IFactoryList> {
  KX_COCLASS(CFactoryListObject, FactoryList)
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

namespace kx_factory_list_detail {

// The list of hosts differs from its coclass's description in one thing: its IDispatch is its
// main interface, the only one registered for late binding.
template <class Map, class Single>
struct DispatchThrough;
template <class... Entries, class Single>
struct DispatchThrough<KxMapEntries<Entries...>, Single> {
  typedef KxMapEntries<std::conditional_t<std::is_same_v<Entries, KxMapDispatch<>>, KxMapDispatch<Single>, Entries>...>
      type;
};

struct HostListDescription : KxClass_FactoryList {
  typedef DispatchThrough<KxClass_FactoryList::Map, IFactoryList>::type Map;
  typedef KxLateBound<IFactoryList> LateBound;
};

}  // namespace kx_factory_list_detail

class CHostFactoryListObject : public CBaseFactoryList<IFactoryList> {
  KX_COCLASS_DESCRIBED_(CHostFactoryListObject, kx_factory_list_detail::HostListDescription, void)

 public:
  CHostFactoryListObject() { SetHostItems(true); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

class CHierarchyListObject : public CHierarchyFactoryList {
  KX_COCLASS(CHierarchyListObject, HierarchySupportList)
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

// True for the entity class of hosts only.
template <class T>
struct KxFactoryListOfHosts : std::false_type {};

template <class T>
class CFactoryList
    : public std::conditional_t<KxFactoryListOfHosts<T>::value, CHostFactoryListObject, CFactoryListObject> {};

template <class T>
class CHierarchySupportList : public CHierarchyListObject {};

// What a factory gives the list it creates.
struct FactoryListArguments {
  const CRemApiLinkXPtr* link = nullptr;  // the factory's server link, copied into the list
  CBstr tableName;
  CBstr filterText;
  IBaseFactory* factory = nullptr;  // the server list: it makes the entities of the ids
  const VARIANT* ids = nullptr;     // idCount ids, for a server-backed or hierarchical list
  LONG idCount = 0;
  std::vector<bool> inFilter;  // one flag per id, for a hierarchical list
  bool hierarchical = false;
  bool serverBacked = false;
  LONG totalCount = -1;  // the server's count of all matching records; -1 when it gave none
};

namespace kx_factory_list_detail {

// Fills a new list from the arguments and hands out its IList.
HRESULT Fill(CBaseFactoryList<IFactoryList>& list, const FactoryListArguments& arguments, IList** out);
HRESULT Fill(CHierarchyFactoryList& list, const FactoryListArguments& arguments, IList** out);

}  // namespace kx_factory_list_detail

// A CHierarchySupportList<T> when hierarchical, else a CFactoryList<T>, bound to the factory:
// server-backed over the ids (and flags), or in object mode without items (the caller may add
// them). E_POINTER for a null out or server link; the failure of making the object.
template <class T>
HRESULT CreateFactoryList(const FactoryListArguments& arguments, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (arguments.hierarchical) {
    CComPtr<CHierarchySupportList<T>> made;
    const HRESULT hr = KxCreate<CHierarchySupportList<T>>(&made);
    if (FAILED(hr)) return hr;
    return kx_factory_list_detail::Fill(*made, arguments, list);
  }
  CComPtr<CFactoryList<T>> made;
  const HRESULT hr = KxCreate<CFactoryList<T>>(&made);
  if (FAILED(hr)) return hr;
  return kx_factory_list_detail::Fill(*made, arguments, list);
}
