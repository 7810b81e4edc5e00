// CFactoryComPart: what the COM members every factory class shares (IBaseFactory and its
// numbered interfaces, copy and paste, subtypes, _IBaseFactory and the internal interfaces)
// reach. The factory levels forward those members here through the generated forwarding
// templates; each opens a log record named after its member and calls the operation of the same
// role of the factory's CBaseFactory part, with the factory itself as the owner where one is
// asked.
//
// The members whose work belongs to the concrete factory classes or to objects not built yet
// (the field list, the list of a filter, adding, the cached list lookup, the subtype list,
// grouped lists, ancestors, children lists, batch locks) fail with E_NOTIMPL "... is not
// available yet." until those come.
#pragma once

#include "framework_factories.h"
#include "framework_seams.h"

class CBaseFactory;
class CRemApiLinkXPtr;

class CFactoryComPart {
 public:
  // factory: the factory's data part; owner: its IDispatch (not counted); source: its coclass.
  CFactoryComPart(CBaseFactory& factory, IDispatch* owner, const CLSID& source)
      : factory_(factory), owner_(owner), source_(source) {}
  CFactoryComPart(const CFactoryComPart&) = delete;
  CFactoryComPart& operator=(const CFactoryComPart&) = delete;

  // ---- IBaseFactory ----
  HRESULT get_Item(VARIANT id, IDispatch** item);
  HRESULT get_Fields(IList** fields);
  HRESULT NewList(BSTR filter, IList** list);
  HRESULT AddItem(VARIANT itemData, IDispatch** item);
  HRESULT RemoveItem(VARIANT itemKey);
  HRESULT get_Filter(IDispatch** filter);
  HRESULT get_History(IDispatch** history);
  HRESULT get_FetchLevel(BSTR name, SHORT* level);
  HRESULT put_FetchLevel(BSTR name, SHORT level);

  // ---- IBaseFactory2, IBaseFactory3 ----
  HRESULT get_GroupingManager(IDispatch** manager);
  // Refuses every VARIANT: a factory is bound to its project only by its connection, through
  // IKxFactoryLinkBinding; a number or an object handed in by a client binds nothing.
  HRESULT InitializeFactoryEx(VARIANT binding);

  // ---- ISupportEntitySubtypes ----
  HRESULT get_Subtypes(IList** subtypes);

  // ---- ISupportCopyPaste .. ISupportCopyPaste4 ----
  HRESULT CopyToClipBoard(BSTR ids, BSTR* clipboard);
  HRESULT PasteFromClipBoard(BSTR clipboard, BSTR target, BSTR* result);
  HRESULT PasteFromClipBoardEx(BSTR clipboard, BSTR target, LONG mode, BSTR* result);
  HRESULT PasteFromClipBoard(BSTR clipboard, BSTR target, LONG mode, BSTR* result);
  HRESULT IsPasteToCurrentProject(BSTR clipboard, VARIANT_BOOL* current);

  // ---- _IBaseFactory ----
  HRESULT ListRefresh(BSTR text, VARIANT* ids);
  HRESULT RemoveCachedList(BSTR key);
  HRESULT GetCachedList(BSTR filter, IList** list);
  HRESULT PutCachedList(BSTR filter, IList* list);

  // ---- hidden interfaces whose work comes with later objects ----
  HRESULT GetAncestors(BSTR ids, VARIANT* ancestors);
  HRESULT NewGroupedList(IUnknown* groupingManager, IDispatch** list);
  HRESULT GetChildrenLists(VARIANT parentIds, VARIANT* lists);
  HRESULT LockList(IList* items, VARIANT_BOOL lock);

  CBaseFactory& Factory() const { return factory_; }
  IDispatch* Owner() const { return owner_; }
  // E_NOTIMPL with "<member> is not available yet.".
  HRESULT NotAvailable(const WCHAR* member) const;

 private:
  CBaseFactory& factory_;
  IDispatch* owner_;
  const CLSID& source_;
};
