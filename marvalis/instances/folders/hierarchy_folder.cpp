// The folder's construction, binding, lock, fields and entity factories.
#include "instances/folders/hierarchy_folder.h"

#include "connection/factory_creators.h"
#include "connection/project_data.h"
#include "framework/base_factory.h"
#include "instances/folders/folder_tree.h"
#include "metadata/object_type_manager.h"
#include "metadata_extension_services.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNoChildrenText = 404;     // "Node has no children."
constexpr UINT kInvalidEntityText = 322;  // "Invalid entity type."

// The entity types that get_EntityFactoryEx accepts; it answers any other value with
// KxOLE_INVALID_PARAM.
constexpr LONG kApplicationEntityType = 43;
constexpr LONG kChangeEntityType = 44;
constexpr LONG kApplicationImpactType = 47;

}  // namespace

// The entity data is built for the object type found by the row's table name, which is also where
// TypeCode() gets its value. data_ and dataRef_ point to the same object: dataRef_ holds the
// reference that keeps it alive, data_ gives access to it as CHierarchyFolderData. faces_ is set
// before the body runs, so Internal() can already be passed on here.
CHierarchyFolder::CHierarchyFolder(const CFolderTreeRow& row, const CHierarchyFolderFaces& faces)
    : row_(row),
      faces_(faces),
      data_(new CHierarchyFolderData(Global::GetObjectTypeManager().FindByTableName(*row.table), row)) {
  dataRef_ = RefPtr<CKxBaseField>(data_);
  data_->SetControllingUnknown(Internal());
}

CHierarchyFolder::~CHierarchyFolder() = default;

// A cross-cast: the interface and CHierarchyFolderObject are unrelated, and a COM class such as
// CComBaseHierarchyFolder joins them. A null argument gives null, as dynamic_cast does.
CHierarchyFolder* CHierarchyFolder::Of(_IBaseEntityFolder* folder) {
  auto* object = dynamic_cast<CHierarchyFolderObject*>(folder);
  return object ? &object->Folder() : nullptr;
}

// Called from FinalRelease, while the body and its entity data are still whole.
void CHierarchyFolder::ReleaseFolder() { data_->BeginLastRelease(); }

// Constructor and destructor each test tree_ for themselves, so the lock taken and the lock given
// back match only while tree_ does not change under a live FolderLock.
CHierarchyFolder::FolderLock::FolderLock(CHierarchyFolder& folder) : folder_(folder) {
  if (folder_.tree_) {
    folder_.tree_->Lock();
  } else {
    folder_.data_->Lock();
  }
}

CHierarchyFolder::FolderLock::~FolderLock() {
  if (folder_.tree_) {
    folder_.tree_->Unlock();
  } else {
    folder_.data_->Unlock();
  }
}

HRESULT CHierarchyFolder::ReadOnly() { return data_->MakeKxErrorId(KxOLE_VIRTUAL_FIELD, kFieldReadOnlyString); }

// A failed read or conversion gives -1, which is neither of the client-side ids (0 and -2), so
// IsClientNode is false for it. An id held as the text "17" comes back as 17. get_NodeID takes the
// same steps but reports the error.
LONG CHierarchyFolder::NodeId() {
  _variant_t id;
  if (FAILED(data_->get_ID(&id))) return -1;
  if (id.vt == VT_I4) return id.lVal;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return -1;
  return number.lVal;
}

// Each step returns at its first failure and leaves what earlier steps stored. The child count,
// father id and name are taken from the caller as given; the node map learns of the folder last,
// once its data is initialised and subscribed.
HRESULT CHierarchyFolder::Bind(const CRemApiLinkXPtr& link, LONG id, LONG childCount, LONG fatherId,
                               const CBstr& name) {
  HRESULT hr = data_->Initialize(link, false, false, false, _variant_t(static_cast<LONG>(id)));
  if (FAILED(hr)) return hr;
  link_ = link;
  childCount_ = childCount;
  data_->SetFatherId(fatherId);
  name_ = name;
  hr = data_->LoadFieldSets(link);
  if (FAILED(hr)) return hr;
  initialized_ = true;
  const CBstr key = data_->GetObjectKey(CBstr());
  hr = data_->SubscribeTo(TypeCode(), key, -1, CBstr(static_cast<int>(id)));
  if (FAILED(hr)) return hr;
  // Set once, before the folder is registered: FolderLock reads it before it takes a lock.
  if (!tree_) tree_ = data_->ProjectData()->GetHierarchyTreeManager(TypeCode());
  return tree_->RegisterNode(Dispatch(), id);
}

// ---- simple members ----

HRESULT CHierarchyFolder::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  FolderLock lock(*this);
  *name = name_.AllocSysString();
  return S_OK;
}

HRESULT CHierarchyFolder::get_NodeID(LONG* id) {
  if (!id) return E_POINTER;
  FolderLock lock(*this);
  _variant_t value;
  HRESULT hr = data_->get_ID(&value);
  if (FAILED(hr)) return hr;
  _variant_t number;
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  // The bare conversion code is turned into an error that carries error information, like the
  // folder's other failures.
  if (FAILED(hr)) return data_->MakeKxErrorFromComError(_com_error(hr));
  *id = number.lVal;
  return S_OK;
}

HRESULT CHierarchyFolder::get_Attribute(LONG* attribute) {
  if (!attribute) return E_POINTER;
  *attribute = 3;  // full access
  return S_OK;
}

HRESULT CHierarchyFolder::get_DepthType(SHORT* depth) {
  if (!depth) return E_POINTER;
  *depth = row_.depthType;
  return S_OK;
}

HRESULT CHierarchyFolder::_IsInitialized_(VARIANT_BOOL* initialized) {
  if (!initialized) return E_POINTER;
  *initialized = initialized_ ? 1 : 0;
  return S_OK;
}

HRESULT CHierarchyFolder::get_Description(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  FolderLock lock(*this);
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  // Root and Unattached have no record to read, so they answer success with a null text.
  if (IsClientNode(NodeId())) return S_OK;
  hr = data_->GetFieldString(*row_.descriptionField, text, nullptr, link_);
  // Any success code of the field read is reduced to S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CHierarchyFolder::get_ViewOrder(LONG* order) {
  if (!order) return E_POINTER;
  FolderLock lock(*this);
  *order = 0;
  // The client-side nodes report the order 0 set above.
  if (IsClientNode(NodeId())) return S_OK;
  return data_->GetFieldLong(CBstr(*row_.orderField), order, nullptr, link_);
}

HRESULT CHierarchyFolder::Post() {
  FolderLock lock(*this);
  return data_->Post(nullptr, link_);
}

HRESULT CHierarchyFolder::Refresh() {
  FolderLock lock(*this);
  // The cached count and list are dropped before anything is read, so an early return leaves no
  // stale values behind; childCount_ then stays at -2.
  childCount_ = -2;
  subNodes_.Release();
  partialList_ = false;
  HRESULT hr = data_->Refresh(link_, true);
  if (FAILED(hr)) return hr;
  // The entity's refresh only forgets the values; the folder's own record is read again now.
  if (!IsClientNode(NodeId())) {
    hr = data_->LoadFieldLevel(0, link_);
    if (FAILED(hr)) return hr;
  }
  // Counted into a local, so that a failed count does not reach childCount_.
  LONG count = 0;
  hr = CountSubNodes(&count);
  if (FAILED(hr)) return hr;
  childCount_ = count;
  // The names of the client-side nodes are fixed, so there is none to read again.
  if (IsClientNode(NodeId())) return S_OK;
  BSTR name = nullptr;
  hr = data_->GetFieldString(*row_.nameField, &name, nullptr, link_);
  CBstr text(name, false);
  if (FAILED(hr)) return hr;
  // Reached after a successful read alone; a failed one keeps the old name.
  name_ = text;
  return S_OK;
}

HRESULT CHierarchyFolder::get_Modified(VARIANT_BOOL* modified) {
  // No FolderLock is taken: the answer comes from the entity data and uses neither the count, the
  // name nor the sub-node list.
  return data_->get_Modified(modified);
}

HRESULT CHierarchyFolder::IsFieldModified(BSTR name, VARIANT* originalValue, VARIANT_BOOL* modified) {
  return data_->_IsFieldModified(name, originalValue, modified, link_);
}

HRESULT CHierarchyFolder::VerifyPutFieldWithErrorOnFail(BSTR name, VARIANT value, VARIANT_BOOL* ok) {
  return data_->_VerifyPutFieldWithErrorOnFail(name, value, ok, Dispatch(), link_);
}

HRESULT CHierarchyFolder::get_HasAttachment(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  FolderLock lock(*this);
  *has = VARIANT_FALSE;
  if (IsClientNode(NodeId())) return S_OK;
  return data_->get_HasAttachment(has, nullptr, link_);
}

HRESULT CHierarchyFolder::get_Attachments(IDispatch** attachments) {
  return data_->get_Attachments(attachments, link_, false, CBstr());
}

// ---- the lock of the folder's record ----

HRESULT CHierarchyFolder::get_IsLocked(VARIANT_BOOL* locked) {
  // This is the lock on the folder's record, reached over the link; FolderLock is a different
  // thing and only orders threads.
  return data_->_get_IsLocked(link_, locked);
}

HRESULT CHierarchyFolder::UnLockObject() {
  return data_->_UnLockObject(link_);
}

HRESULT CHierarchyFolder::GetLockParams(BSTR* user, BSTR* machine) {
  return data_->_GetLockParams(link_, user, machine);
}

// ---- entity factories ----

HRESULT CHierarchyFolder::get_EntityFactory(IDispatch** factory) {
  // Root alone is refused; Unattached (id -2) gets a factory like a server folder.
  if (NodeId() == kRootNodeId) return data_->MakeKxErrorId(KxOLE_NONODE, kNoChildrenText);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  FolderLock lock(*this);
  CComPtr<IDispatch> made;
  // The factory is created blank and then tied to this folder by type code and id. It stays in a
  // local smart pointer until InitializeFactory succeeds, so a failure releases it and the caller
  // keeps null.
  HRESULT hr = Global::CreateFactoryOfClass(row_.entityFactory, nullptr, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IKxBaseFactoryServices> services;
  hr = made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services));
  if (FAILED(hr) || !services) return E_NOINTERFACE;
  hr = services->InitializeFactory(TypeCode(), _variant_t(NodeId()), false, link_);
  if (FAILED(hr)) return hr;
  *factory = made.Detach();
  return S_OK;
}

// Finds the extension's folder factories step by step, from the link's service provider through
// its factory service to ICITFactoryService. The entity type asked for need not be that of the
// tree: folder 17 asked for type 44 calls CreateChangeEntityFactory with this folder's own type
// code and 17, whichever tree it belongs to.
HRESULT CHierarchyFolder::get_EntityFactoryEx(LONG entityType, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IUnknown> provider;
  // Assigning to p adds no reference; the smart pointer's destructor releases the one the call
  // returned.
  provider.p = link_.ExtensionServiceProvider();
  CComPtr<IExtensionServiceProvider> services;
  if (provider) provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services));
  // One test covers both a link without a provider and a provider without this interface, since
  // the QueryInterface result is not looked at.
  if (!services) return data_->MakeKxErrorCode(KxOLE_INVALID_OBJECT);
  CComPtr<IFactoryService> factoryService;
  HRESULT hr = services->get_FactoryService(&factoryService);
  if (FAILED(hr)) return hr;
  CComPtr<ICITFactoryService> folderFactories;
  if (factoryService)
    factoryService->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folderFactories));
  if (!folderFactories) return data_->MakeKxErrorCode(KxOLE_INVALID_OBJECT);
  const _variant_t parentId(NodeId());
  switch (entityType) {
    case kApplicationEntityType:
      return folderFactories->CreateApplicationEntityFactory(TypeCode(), parentId, 0, factory);
    case kChangeEntityType:
      return folderFactories->CreateChangeEntityFactory(TypeCode(), parentId, 0, factory);
    case kApplicationImpactType:
      return folderFactories->CreateApplicationImpactFactory(TypeCode(), parentId, 0, factory);
    default:
      return data_->MakeKxErrorId(KxOLE_INVALID_PARAM, kInvalidEntityText);
  }
}
