// CCustomizationList (coclass CustomizationList): one customization list, a tree of nodes under
// its root node, with a map from node id to node for Find by id. Every member but Find answers
// the root node's value; without a root node the getters answer S_FALSE with an empty value and
// the puts do nothing.
//
// Threads: under the section's tree lock (list_tree.h), as its nodes.
#pragma once

#include <map>

#include "customization/customization_base.h"
#include "customization/list_tree.h"
#include "customization_lists.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationListNode;

class CCustomizationList : public IDispatchImpl<ICustomizationList2>,
                           public KxSupportErrorInfoOf<CCustomizationList>,
                           public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CCustomizationList>,
                           public CCustomizationBase,
                           public ICustomizationListInternal {
  KX_COCLASS(CCustomizationList, CustomizationList)

 public:
  CCustomizationList();
  ~CCustomizationList() override;

  static HRESULT Create(const ListTreeLock& lock, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                        CComPtr<CCustomizationList>& list);

  // The last reference goes under the tree lock, which clears the list's anchor with it.
  ULONG InternalRelease();

  // ---- Under the tree lock ----
  CCustomizationListNode* RootLocked() const { return root_; }
  // Makes the node the root and enters it in the map when asked.
  void SetRootLocked(CCustomizationListNode* root, bool enterInMap);
  void RegisterLocked(CCustomizationListNode* node);
  void UnregisterLocked(LONG id, CCustomizationListNode* node);
  CComPtr<CCustomizationListNode> FindByIdLocked(LONG id) const;
  CComPtr<CCustomizationListNode> FindByNameLocked(const WCHAR* name) const;
  CBstr NameLocked() const;
  bool IsDeletedLocked() const;
  // This list's changes text; empty when no node is to be sent.
  CBstr ChangesTextLocked() const;
  // After a commit: drops deleted nodes, gives nodes their server ids, clears every updated flag.
  void ApplyCommitLocked(const std::map<LONG, LONG>& newIds);
  bool HasChangesLocked() const;

  // ICustomizationList, ICustomizationList2
  HRESULT get_RootNode(ICustomizationListNode** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT Find(VARIANT Val, ICustomizationListNode** pNode) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  // Renames the list: its root node's Name.
  HRESULT Rename(BSTR name);

  // ICustomizationInternal, ICustomizationListInternal
  HRESULT GetChangesText(BSTR* text) override;
  HRESULT HasChanges(VARIANT_BOOL* changes) override;
  HRESULT RegisterNode(VARIANT node) override;

 private:
  CComPtr<ICustomizationListNode3> RootInterface();

  ListTreeLock lock_;
  ListWeakRef<CCustomizationList> self_;
  CComPtr<CCustomizationListNode> root_;
  std::map<LONG, CComPtr<CCustomizationListNode>> nodes_;
};
