// Searching a folder's subtree for folders or for the entities below.
#include "connection/factory_creators.h"
#include "framework/base_factory.h"
#include "instances/folders/folder_tree.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/records/cfrec.h"

// Shared by FindChildren and FindEntity: the server searches below this folder's path and answers
// with ids, which become either folders of this tree or a list from the entity factory.
HRESULT CHierarchyFolder::Search(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, bool entities, IList** found) {
  if (!found) return E_POINTER;
  *found = nullptr;
  FolderLock lock(*this);
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  try {
    // Root and Unattached both search from this fixed path; other folders read theirs from the
    // path field.
    CBstr path(u"A");
    if (!IsClientNode(NodeId())) {
      BSTR text = nullptr;
      hr = data_->GetFieldString(*row_.pathField, &text, nullptr, link_);
      path = CBstr(text, false);
      if (FAILED(hr)) return hr;
    }
    const CBstr filterText(filter ? filter : u"");
    CFRec request;
    request.AddItem(u"PATH", path.GetString());
    request.AddItem(u"PATTERN", pattern ? pattern : u"");
    request.AddItem(u"MATCH_CASE", matchCase ? u"Y" : u"N");
    // The filter is left out of the request when null or empty, whereas a null pattern is still
    // sent, as empty text.
    if (!filterText.IsEmpty()) request.AddItem(u"FILTER", filterText.GetString());
    if (entities) request.AddItem(u"IncludeSubEntity", u"Y");
    request.AddItem(u"TABLE_NAME", *row_.table);
    CFRec reply(FolderTree::ServerReply(link_, u"SearchInSimpleKeyEntityTree", request.GetRecordString().GetString()));
    reply.ReadRecord();
    const CBstr ids(reply.GetValue(u"IDS"));
    CComPtr<IList> list;
    // An answer without ids takes this branch for entity searches too, so no factory is created
    // for it.
    if (ids.IsEmpty() || !entities) {
      hr = NewSubNodeList(list);
      if (FAILED(hr)) return hr;
      CBstrList pieces;
      ids.Split(&pieces, u',');
      for (const CBstr& piece : pieces) {
        CComPtr<IDispatch> node;
        // Ids "12,15" are split at the comma and resolved one by one to the tree's folders. A
        // single failure ends the search, and *found stays null because it is set only after the
        // loop.
        hr = FolderTree::GetNode(row_, *tree_, _wtol(piece.GetString()), link_, &node);
        if (FAILED(hr)) return hr;
        hr = list->Add(_variant_t(node.p, true));
        if (FAILED(hr)) return hr;
      }
      *found = list.Detach();
      return S_OK;
    }
    CComPtr<IDispatch> made;
    hr = Global::CreateFactoryOfClass(row_.entityFactory, nullptr, &made);
    if (FAILED(hr)) return hr;
    CComPtr<IKxBaseFactoryServices> services;
    hr = made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services));
    if (FAILED(hr) || !services) return E_NOINTERFACE;
    // The new factory gets its link here, before NewList is called on it.
    hr = services->InitializeFactory(-1, _variant_t(static_cast<LONG>(-1)), false, link_);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    hr = made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // The comma-separated ids go to the factory as one text, and its list is the answer.
    return factory->NewList(CComBSTR(ids.GetString()), found);
  } catch (const _com_error& error) {
    // Errors raised while the request is built, sent or read are turned into the folder's own
    // error result.
    return data_->MakeKxErrorFromComError(error);
  }
}

HRESULT CHierarchyFolder::FindChildren(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** children) {
  return Search(pattern, matchCase, filter, false, children);
}

HRESULT CHierarchyFolder::FindEntity(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** entities) {
  return Search(pattern, matchCase, filter, true, entities);
}
