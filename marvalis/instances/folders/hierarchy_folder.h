// CHierarchyFolder: a folder of a simple-key folder tree (application or change entities). Every
// folder of one tree in one project is one object per id, registered in the project's node map
// (CBaseHierarchyTreeManager, folder_tree.h); its sub-folders are a list it builds from the
// server's "GetSimpleKeyEntity" rows and keeps in step. "Root" (id 0) and "Unattached" (id -2)
// exist in the client only. The two trees' classes (folder_classes.h) are this body over the row of
// their values (folder_tree_row.h) with the composition of their coclass.
//
// The entity data (CHierarchyFolderData) is owned by the folder; its last release unsubscribes it
// from the project before the folder's parts go.
//
// Locks: one lock per tree. Every member that works under the folder's lock holds the tree's lock
// (the node map's, re-entrant) instead, as every node operation does; the folder's entity lock is
// taken inside it only by the entity data's own operations (and around the whole LockObject, which
// calls no other folder), so no thread holds two folders' entity locks, and none asks for the
// tree's lock while holding an entity lock. The server calls are made under the tree's lock.
//
// Errors: HRESULTs with error information from the entity data's error builders (the folder coclass
// as source); each COM member runs through the method boundary.
#pragma once

#include <atomic>

#include "connection/hierarchy_tree_manager.h"
#include "connection/kx_base.h"
#include "customization_root.h"
#include "instances/folders/folder_data.h"
#include "instances_folders.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/method_boundary.h"
#include "runtime/com/x_multi_dual_impl.h"

class CHierarchyFolder : public XMultiDualImpl,
                         public _IBaseEntityFolder,
                         public IDispatchImpl<IBaseEntityFolder2>,
                         public IDispatchImpl<IObjectLockingSupport>,
                         public IDispatchImpl<IObjectLockingSupport2>,
                         public CKxBase {
 public:
  explicit CHierarchyFolder(const CFolderTreeRow& row);
  ~CHierarchyFolder() override;

  // The C++ folder behind a folder interface of this module's trees.
  static CHierarchyFolder* Of(_IBaseEntityFolder* folder) { return static_cast<CHierarchyFolder*>(folder); }
  // The folder as the IDispatch it hands out: its multi-dual part, which resolves the names of all
  // its dual interfaces (a dual interface's own IDispatch knows only that interface's names).
  IDispatch* Dispatch() { return static_cast<XMultiDualImpl*>(this); }

  // ---- binding (InitializeNode, folder_tree.h) ----
  // Entity data bound to the id, link, counts and name stored, field sets loaded, initialised,
  // subscribed; then registered in the tree's node map (the first registration of an id wins).
  HRESULT Bind(const CRemApiLinkXPtr& link, LONG id, LONG childCount, LONG fatherId, const CBstr& name);
  // The folder dropped from the node map and bound again with an unknown child count: the same
  // object back under the same id. The folder is held meanwhile.
  HRESULT Reinitialize();

  const CFolderTreeRow& Row() const { return row_; }
  CHierarchyFolderData& Data() { return *data_; }
  // The tree's node map; null before Bind.
  CBaseHierarchyTreeManager* Tree() const { return tree_; }
  LONG NodeId();
  bool IsInitialized() const { return initialized_.load(); }

  // ---- ISysTreeNode ----
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT AddNode(BSTR name, ISysTreeNode** node) override;
  HRESULT NewList(IList** children) override;
  HRESULT get_NodeID(LONG* id) override;
  HRESULT get_Attribute(LONG* attribute) override;
  HRESULT FindChildNode(BSTR name, ISysTreeNode** node) override;
  HRESULT RemoveNode(VARIANT node) override;
  HRESULT get_Father(ISysTreeNode** father) override;
  HRESULT get_Child(LONG index, ISysTreeNode** child) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT get_DepthType(SHORT* depth) override;
  HRESULT FindChildren(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** children) override;
  HRESULT get_Path(BSTR* path) override;
  HRESULT Post() override;
  HRESULT Refresh() override;

  // ---- IBaseEntityFolder, IBaseEntityFolder2 ----
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_FatherID(LONG* id) override;
  HRESULT get_FatherDisp(IDispatch** father) override;
  HRESULT get_ViewOrder(LONG* order) override;
  HRESULT put_ViewOrder(LONG order) override;
  HRESULT get_SubNodes(IList** children) override;
  HRESULT AddNodeDisp(BSTR name, IDispatch** node) override;
  HRESULT RemoveNodeEx(VARIANT node, VARIANT_BOOL deleteSubEntities) override;
  HRESULT Move(VARIANT newFather) override;
  HRESULT get_EntityFactory(IDispatch** factory) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* has) override;
  HRESULT get_Attachments(IDispatch** attachments) override;
  HRESULT FindEntity(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** entities) override;
  HRESULT get_EntityFactoryEx(LONG entityType, IDispatch** factory) override;
  HRESULT get_Modified(VARIANT_BOOL* modified) override;
  HRESULT IsFieldModified(BSTR name, VARIANT* originalValue, VARIANT_BOOL* modified) override;
  HRESULT VerifyPutFieldWithErrorOnFail(BSTR name, VARIANT value, VARIANT_BOOL* ok) override;

  // ---- IObjectLockingSupport, IObjectLockingSupport2 ----
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* locked) override;
  HRESULT UnLockObject() override;
  HRESULT GetLockParams(BSTR* user, BSTR* machine) override;

  // ---- _IBaseEntityFolder ----
  HRESULT _FindChildNode_(VARIANT name, VARIANT_BOOL recursive, IBaseEntityFolder** found, LONG* position) override;
  HRESULT _IsInitialized_(VARIANT_BOOL* initialized) override;
  HRESULT _SetNodeData_(VARIANT data) override;
  HRESULT _MoveChild_(IUnknown* child, VARIANT_BOOL add) override;

 protected:
  // The start of the last release: the entity data leaves the project's subscriptions.
  void ReleaseFolder();

 private:
  // The tree's lock; the folder's entity lock before the folder is bound to its tree.
  class FolderLock {
   public:
    explicit FolderLock(CHierarchyFolder& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

   private:
    CHierarchyFolder& folder_;
  };

  // A member's body through the method boundary (its log record; the default interface).
  template <class F>
  HRESULT Run(const char* log, F&& body) {
    return KxPartMethod(static_cast<_IBaseEntityFolder*>(this), log, nullptr, KxIidOf<IBaseEntityFolder2>(),
                        std::forward<F>(body));
  }

  // Parts of the members, called under FolderLock.
  HRESULT EnsureNodeData();
  HRESULT ListSubNodes(IList** children);
  HRESULT FetchSubNodes(IList** children);
  HRESULT CountSubNodes(LONG* count);
  HRESULT ChildAt(LONG index, IBaseEntityFolder** child);
  HRESULT AddChildId(const CBstr& idText);
  HRESULT ReadFatherId(LONG* id);
  // The rows of a listing reply placed by their own father ids, this folder's into list.
  HRESULT PlaceRows(const CBstr& reply, IList* list);
  HRESULT AttachListedChildren(const CBstr& reply);
  HRESULT NewSubNodeList(CComPtr<IList>& list);
  // 6040 "Field is read-only." for the members the client-side nodes refuse.
  HRESULT ReadOnly();
  // The parent's step that creates a sub-folder on the server; the new folder in child.
  HRESULT AddChild(BSTR name, CComPtr<IDispatch>& child);
  // The sub-folder a node argument names (an object, a name or a 1-based position): its id and its
  // place in the sub-node list.
  HRESULT ResolveChild(const VARIANT& node, LONG* id, LONG* position);
  // The subtree search of folders, or with entities of the entities below.
  HRESULT Search(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, bool entities, IList** found);
  // The lock reply's data records applied: the own record reloads the folder, any other goes to the
  // data cache under that folder's key (changed set).
  HRESULT ApplyLockData(const CBstr& data, const CBstr& fieldList, VARIANT_BOOL* changed);

  const CFolderTreeRow& row_;
  RefPtr<CKxBaseField> dataRef_;
  CHierarchyFolderData* data_;
  CBaseHierarchyTreeManager* tree_ = nullptr;
  LONG childCount_ = -1;
  CBstr name_;
  CComPtr<IList> subNodes_;
  // The sub-node list was started with a child id, not listed from the server.
  bool partialList_ = false;
  // Read without a lock (_IsInitialized_).
  std::atomic<bool> initialized_{false};
};

// The body of a folder class: CHierarchyFolder over its tree's row, with the COM root. TFolder adds
// its coclass (KX_COCLASS) and nothing else.
template <class TFolder, const CFolderTreeRow& TreeRow>
class CComBaseHierarchyFolder : public CHierarchyFolder,
                                public CComObjectRootEx<CComMultiThreadModel>,
                                public KxSupportErrorInfoOf<TFolder> {
 public:
  CComBaseHierarchyFolder() : CHierarchyFolder(TreeRow) {}
  void FinalRelease() { ReleaseFolder(); }
};
