// CHierarchyFolder: the body of a folder of a simple-key folder tree (application or change
// entities). Every folder of one tree in one project is one object per id, registered in the
// project's node map (CBaseHierarchyTreeManager, folder_tree.h); its sub-folders are a list it
// builds from the server's "GetSimpleKeyEntity" rows and keeps in step. "Root" (id 0) and
// "Unattached" (id -2) exist in the client only. The two trees' COM classes (folder_classes.h) are
// their skeletons (instances_folders.idl) over CComBaseHierarchyFolder, which owns the body, bound
// to the row of their tree's values (folder_tree_row.h): the skeleton forwards the folder's COM
// members to the same-named members here through the method boundary (their log records), and the
// body reaches its object's interfaces through the faces it was given, calling its own COM members
// through them where their records belong inside another's.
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
// as source).
#pragma once

#include <atomic>

#include "connection/hierarchy_tree_manager.h"
#include "connection/kx_base.h"
#include "customization_root.h"
#include "instances/folders/folder_data.h"
#include "instances_folders.h"
#include "runtime/com/x_multi_dual_impl.h"

// The interfaces of a folder's COM object that its body hands out and calls through (not counted:
// the object owns the body).
struct CHierarchyFolderFaces {
  _IBaseEntityFolder* internal;  // what the tree's node operations and the entity data hold
  IBaseEntityFolder2* folder;    // what sub-node lists hold
  IDispatch* dispatch;           // the multi-dual part: what the node map holds and hands out
};

class CHierarchyFolder : public CKxBase {
 public:
  CHierarchyFolder(const CFolderTreeRow& row, const CHierarchyFolderFaces& faces);
  ~CHierarchyFolder() override;
  CHierarchyFolder(const CHierarchyFolder&) = delete;
  CHierarchyFolder& operator=(const CHierarchyFolder&) = delete;

  // The body behind a folder interface of this module's trees; null for any other object.
  static CHierarchyFolder* Of(_IBaseEntityFolder* folder);

  // The folder as the IDispatch it hands out: its multi-dual part, which resolves the names of all
  // its dual interfaces (a dual interface's own IDispatch knows only that interface's names).
  IDispatch* Dispatch() const { return faces_.dispatch; }
  IBaseEntityFolder2* Face() const { return faces_.folder; }
  _IBaseEntityFolder* Internal() const { return faces_.internal; }

  // ---- binding (InitializeNode, folder_tree.h) ----
  // Entity data bound to the id, link, counts and name stored, field sets loaded, initialised,
  // subscribed; then registered in the tree's node map (the first registration of an id wins).
  HRESULT Bind(const CRemApiLinkXPtr& link, LONG id, LONG childCount, LONG fatherId, const CBstr& name);
  // The folder dropped from the node map and bound again with an unknown child count: the same
  // object back under the same id. The folder is held meanwhile.
  HRESULT Reinitialize();
  // The start of the object's last release: the entity data leaves the project's subscriptions.
  void ReleaseFolder();

  const CFolderTreeRow& Row() const { return row_; }
  CHierarchyFolderData& Data() { return *data_; }
  // The tree's node map; null before Bind.
  CBaseHierarchyTreeManager* Tree() const { return tree_; }
  LONG NodeId();
  bool IsInitialized() const { return initialized_.load(); }

  // ---- the members of the folder's interfaces, without their method boundary ----
  // ISysTreeNode
  HRESULT get_Name(BSTR* name);
  HRESULT put_Name(BSTR name);
  HRESULT AddNode(BSTR name, ISysTreeNode** node);
  HRESULT NewList(IList** children);
  HRESULT get_NodeID(LONG* id);
  HRESULT get_Attribute(LONG* attribute);
  HRESULT FindChildNode(BSTR name, ISysTreeNode** node);
  HRESULT RemoveNode(VARIANT node);
  HRESULT get_Father(ISysTreeNode** father);
  HRESULT get_Child(LONG index, ISysTreeNode** child);
  HRESULT get_Count(LONG* count);
  HRESULT get_DepthType(SHORT* depth);
  HRESULT FindChildren(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** children);
  HRESULT get_Path(BSTR* path);
  HRESULT Post();
  HRESULT Refresh();

  // IBaseEntityFolder, IBaseEntityFolder2
  HRESULT get_Description(BSTR* text);
  HRESULT put_Description(BSTR text);
  HRESULT get_FatherID(LONG* id);
  HRESULT get_FatherDisp(IDispatch** father);
  HRESULT get_ViewOrder(LONG* order);
  HRESULT put_ViewOrder(LONG order);
  HRESULT get_SubNodes(IList** children);
  HRESULT AddNodeDisp(BSTR name, IDispatch** node);
  HRESULT RemoveNodeEx(VARIANT node, VARIANT_BOOL deleteSubEntities);
  HRESULT Move(VARIANT newFather);
  HRESULT get_EntityFactory(IDispatch** factory);
  HRESULT get_HasAttachment(VARIANT_BOOL* has);
  HRESULT get_Attachments(IDispatch** attachments);
  HRESULT FindEntity(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** entities);
  HRESULT get_EntityFactoryEx(LONG entityType, IDispatch** factory);
  HRESULT get_Modified(VARIANT_BOOL* modified);
  HRESULT IsFieldModified(BSTR name, VARIANT* originalValue, VARIANT_BOOL* modified);
  HRESULT VerifyPutFieldWithErrorOnFail(BSTR name, VARIANT value, VARIANT_BOOL* ok);

  // IObjectLockingSupport, IObjectLockingSupport2
  HRESULT get_IsLocked(VARIANT_BOOL* locked);
  HRESULT LockObject(VARIANT_BOOL* locked);
  HRESULT UnLockObject();
  HRESULT GetLockParams(BSTR* user, BSTR* machine);

  // _IBaseEntityFolder
  HRESULT _FindChildNode_(VARIANT name, VARIANT_BOOL recursive, IBaseEntityFolder** found, LONG* position);
  HRESULT _IsInitialized_(VARIANT_BOOL* initialized);
  HRESULT _SetNodeData_(VARIANT data);
  HRESULT _MoveChild_(IUnknown* child, VARIANT_BOOL add);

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

  // The folders' object type code: that of the registry's row of their table.
  LONG TypeCode() const { return data_->Type().entityType_; }

  // Parts of the members, called under FolderLock.
  HRESULT EnsureNodeData();
  HRESULT ListSubNodes(IList** children);
  HRESULT FetchSubNodes(IList** children);
  HRESULT CountSubNodes(LONG* count);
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
  const CHierarchyFolderFaces faces_;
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

// What the tree's node operations ask of a folder object beyond its interfaces: its body.
class CHierarchyFolderObject {
 public:
  virtual CHierarchyFolder& Folder() = 0;

 protected:
  ~CHierarchyFolderObject() = default;
};

// The COM class of a folder over its skeleton (KxImplements_<Coclass><D>, which forwards the
// folder's members to the body folder_): the body bound to its tree's row and given the object's
// faces. The members that only answer a constant or pass the call on to another member write no
// log record of their own, as they never did.
template <class Skeleton, const CFolderTreeRow& TreeRow>
class CComBaseHierarchyFolder : public Skeleton, public CHierarchyFolderObject {
  friend Skeleton;

 public:
  CComBaseHierarchyFolder() : folder_(TreeRow, {this, this, static_cast<XMultiDualImpl*>(this)}) {}
  void FinalRelease() { folder_.ReleaseFolder(); }
  CHierarchyFolder& Folder() override { return folder_; }

  HRESULT get_Attribute(LONG* attribute) override { return folder_.get_Attribute(attribute); }
  HRESULT get_DepthType(SHORT* depth) override { return folder_.get_DepthType(depth); }
  HRESULT _IsInitialized_(VARIANT_BOOL* initialized) override { return folder_._IsInitialized_(initialized); }
  HRESULT NewList(IList** children) override { return folder_.NewList(children); }
  HRESULT AddNode(BSTR name, ISysTreeNode** node) override { return folder_.AddNode(name, node); }
  HRESULT RemoveNode(VARIANT node) override { return folder_.RemoveNode(node); }
  HRESULT get_Father(ISysTreeNode** father) override { return folder_.get_Father(father); }

 private:
  CHierarchyFolder folder_;
};
