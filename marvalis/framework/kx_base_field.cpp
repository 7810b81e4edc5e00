// CKxBaseField: construction, initialisation, the last release, the error builders naming the
// entity's coclass, and the flags and small answers of the virtual contract.
#include "framework/kx_base_field.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "customization_root.h"
#include "framework/customization_access.h"
#include "framework/virtual_id_counters.h"
#include "framework_seams.h"
#include "kx/comerror.h"
#include "metadata_tables.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/versioned_id.h"

CKxBaseField::CKxBaseField(const CObjectTypeInfo* type) : type_(type) {}

// The unsubscription has run at the start of the owner's last release (BeginLastRelease); an
// entity destroyed without one (never owned by a COM object) unsubscribes here, before its parts
// go.
CKxBaseField::~CKxBaseField() {
  BeginLastRelease();
  // The exchange empties the slot as it reads it, so each kept factory is released once.
  if (IDispatch* factory = auditPropertyFactory_.exchange(nullptr)) factory->Release();
  if (IDispatch* factory = auditRecordFactory_.exchange(nullptr)) factory->Release();
}

void CKxBaseField::BeginLastRelease() {
  // Only the first caller gets past this exchange. The destructor's call is therefore a no-op when
  // the COM object has already made its own.
  if (lastReleaseBegun_.exchange(true, std::memory_order_acq_rel)) return;
  // An entity that was never initialised has no project to unsubscribe from.
  if (projectData_.IsNull()) return;
  try {
    // Computing the key needs the ids, the type and the lock, so those members must still exist.
    // When reached from the destructor, virtual calls such as GetObjectKey resolve to this class's
    // versions.
    projectData_->Unsubscribe(EntityKey(), this);
  } catch (...) {
    // An entity that cannot compute its key was never subscribed under it.
  }
}

bool CKxBaseField::IsHeldElsewhere() const {
  // Once the last release has begun the count must not be touched: an AddRef and Release pair
  // could bring it to zero a second time.
  if (!owner_ || LastReleaseBegun()) return false;
  // The cache's own reference is one; anything above it is held elsewhere.
  owner_->AddRef();
  // With the cache alone, the count goes 1, 2, 1 and the answer is false; with one more holder it
  // goes 2, 3, 2 and the answer is true.
  const ULONG count = owner_->Release();
  return count > 1;
}

HRESULT CKxBaseField::GetFieldText(const WCHAR* column, CBstr& text) {
  LockGuard guard(*this);
  // Cleared before the column is tested, so even the E_POINTER answer leaves no old text behind.
  text = CBstr();
  if (!column) return E_POINTER;
  // Reads the field map directly; without a server link this cannot fetch a level that is not
  // loaded.
  fields_.CurrentValue(column, text);
  return S_OK;
}

// ---- error builders ----

HRESULT CKxBaseField::MakeKxErrorCode(LONG code) { return Global::MakeKxError(code, type_->clsid_, GUID_NULL); }

HRESULT CKxBaseField::MakeKxErrorFromComError(const _com_error& error) {
  return Global::MakeKxError(error, type_->clsid_, GUID_NULL);
}

HRESULT CKxBaseField::MakeKxErrorId(LONG code, UINT stringId) {
  return Global::MakeKxError(code, stringId, type_->clsid_, GUID_NULL);
}

HRESULT CKxBaseField::MakeKxErrorText(LONG code, const CBstr& text) {
  return Global::MakeKxError(code, text.GetString(), type_->clsid_, GUID_NULL);
}

HRESULT CKxBaseField::MakeWinError(LONG code, const CBstr& text) {
  return Global::MakeWinError(code, text.GetString(), type_->clsid_, GUID_NULL);
}

HRESULT CKxBaseField::NotAvailable(const WCHAR* operation) {
  CBstr text(operation);
  text += u" is not available yet.";
  return MakeError(E_NOTIMPL, text, type_->clsid_, GUID_NULL);
}

// ---- initialisation ----

namespace {

// Whether the customization lists the table among those with the data-hiding filter; raises
// 5010/146 for an item that is not a table's properties.
bool ListsTable(IList* tables, const CBstr& table) {
  LONG count = 0;
  // No list, or one whose size cannot be read, counts as not listing the table.
  if (!tables || FAILED(tables->get_Count(&count))) return false;
  for (LONG index = 1; index <= count; ++index) {
    _variant_t item;
    if (FAILED(tables->get_Item(index, &item))) continue;
    CComPtr<ITableProperties> properties;
    // punkVal serves both variant kinds, because IDispatch derives from IUnknown and the two
    // pointers share the variant's storage.
    if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.punkVal ||
        FAILED(item.punkVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&properties))) ||
        !properties) {
      throw CGenException(KxOLE_INTERNAL, nullptr);
    }
    BSTR name = nullptr;
    if (SUCCEEDED(properties->get_Name(&name))) {
      // Case is ignored in this comparison.
      const bool same = lstrcmpiW(name ? name : u"", table) == 0;
      SysFreeString(name);
      if (same) return true;
    }
  }
  return false;
}

}  // namespace

HRESULT CKxBaseField::Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                                 const VARIANT& id) {
  // Sees the caller's id, even for a virtual entity whose id is replaced below.
  OnInitializing(link, isVirtual, isNew, virtualFather, id);
  return InitializeWith(link, isVirtual, isNew, virtualFather, [&] {
    _variant_t entityId(id);
    // Drawn inside the callback, which runs only after the project and customization are found, so
    // an initialisation that fails earlier uses up no temporary id.
    if (isVirtual) entityId = _variant_t(static_cast<LONG>(Global::VirtualIdCounters().Next(type_->entityType_)));
    ids_.SetExtensibleID(*type_, link, entityId);
  });
}

HRESULT CKxBaseField::InitializeKeyed(const CRemApiLinkXPtr& link, bool isNew, bool virtualFather, LONG number,
                                      std::unique_ptr<CExtensibleID> id, const CBstr& key) {
  const _variant_t keyText(key.GetString());
  // Without a parsed id object, or for a type with text ids, the ordinary road reads the key text.
  // That road calls OnInitializing itself, so the hook runs once either way.
  if (type_->idKind_ == VT_BSTR || !id) return Initialize(link, false, isNew, virtualFather, keyText);
  OnInitializing(link, false, isNew, virtualFather, keyText);
  // The id is captured by reference because std::function needs a copyable callable and a
  // unique_ptr cannot be copied. This is sound since the callback runs before InitializeWith
  // returns.
  return InitializeWith(link, false, isNew, virtualFather, [&] { ids_.SetParsedId(number, std::move(id), key); });
}

// Works in two halves: everything that may refuse (session, project, customization, ids) comes
// first, then the members are set. A refusal in the first half thus leaves the entity's earlier
// binding in place.
HRESULT CKxBaseField::InitializeWith(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                                     const std::function<void()>& setIds) {
  LockGuard guard(*this);
  try {
    if (!link.UserSession()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    ProjectDataRef project;
    if (FAILED(CProjectData::FindForLink(link, project)) || project.IsNull()) {
      return MakeKxErrorId(KxOLE_INTERNAL, 219);
    }
    CComPtr<IDispatch> customization;
    HRESULT hr = Global::GetCustomizationObject(*project, link, customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomization7> latest;
    if (!customization ||
        FAILED(customization->QueryInterface(KxIidOf<ICustomization7>(), reinterpret_cast<void**>(&latest))) ||
        !latest) {
      return MakeKxErrorId(KxOLE_INTERNAL, 146);
    }

    CComPtr<IList> hidingTables;
    bool dataHiding = false;
    // A failure of this call is tolerated: the entity is initialised with data hiding off. A
    // malformed list item, by contrast, fails the initialisation.
    if (SUCCEEDED(latest->get_SupportsDataHidingFilterEntitiesTables(&hidingTables))) {
      try {
        dataHiding = ListsTable(hidingTables, type_->tableName_);
      } catch (const CGenException&) {
        return MakeKxErrorId(KxOLE_INTERNAL, 146);
      }
    }

    // The id is settled before anything of the entity changes: SetExtensibleID changes nothing
    // when it raises.
    setIds();

    projectData_ = project;
    virtualFather_ = virtualFather;
    definitionsStale_ = true;
    SetVirtual(isVirtual);
    new_ = isNew;
    // Cleared first, so an entity initialised again with an unversioned id does not keep the
    // version of its former one.
    initialVersionId_.reset();
    if (const auto* versioned = dynamic_cast<const CVersionedID*>(ids_.ExtensibleId())) {
      // A copy, not a pointer into ids_, so it stays as it was when ids_ changes later.
      initialVersionId_ = std::make_unique<CVersionedID>(*versioned);
    }
    dataHiding_ = dataHiding;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- flags and small answers ----

HRESULT CKxBaseField::get_ID(VARIANT* id) {
  if (!id) return E_POINTER;
  LockGuard guard(*this);
  // VariantCopy clears its target before copying, so the caller must pass an initialised VARIANT.
  return VariantCopy(id, &ids_.Id());
}

HRESULT CKxBaseField::get_AutoPost(VARIANT_BOOL* autoPost) {
  if (!autoPost) return E_POINTER;
  LockGuard guard(*this);
  *autoPost = autoPost_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseField::put_AutoPost(VARIANT_BOOL autoPost) {
  LockGuard guard(*this);
  // VARIANT_TRUE is -1, so a caller passing 1 switches the flag off.
  autoPost_ = autoPost == VARIANT_TRUE;
  return S_OK;
}

HRESULT CKxBaseField::get_TypeName(BSTR* name) {
  if (!name) return E_POINTER;
  LockGuard guard(*this);
  return Global::CopyBstrOut(type_->tableName_, name);
}

HRESULT CKxBaseField::get_Virtual(VARIANT_BOOL* isVirtual) {
  // Needs no lock, as the flag is atomic.
  if (!isVirtual) return E_POINTER;
  *isVirtual = IsVirtual() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseField::get_Modified(VARIANT_BOOL* modified) {
  if (!modified) return E_POINTER;
  LockGuard guard(*this);
  *modified = fields_.AnyModified() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Unlike get_Modified, takes no lock itself.
bool CKxBaseField::IsModified() { return fields_.AnyModified(); }

HRESULT CKxBaseField::_SetNeighborhood_(const VARIANT* ids, LONG count, LONG position) {
  if (!ids) return E_POINTER;
  // A negative count is refused as well; a position beyond count is not tested here but passed on.
  if (position < 0 || count < 0) return E_INVALIDARG;
  return SetNeighborhood(ids, count, position);
}

// LockGuard goes through this virtual pair, so an override changes the locking of every guarded
// method. Guards may nest on one thread.
void CKxBaseField::Lock() { lock_.LockData(); }

void CKxBaseField::Unlock() { lock_.UnlockData(); }

HRESULT CKxBaseField::get_AutoUnlock(VARIANT_BOOL* autoUnlock) {
  if (!autoUnlock) return E_POINTER;
  LockGuard guard(*this);
  *autoUnlock = autoUnlock_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseField::put_AutoUnlock(VARIANT_BOOL autoUnlock) {
  LockGuard guard(*this);
  autoUnlock_ = autoUnlock == VARIANT_TRUE;
  return S_OK;
}

HRESULT CKxBaseField::AfterCreate(const CBstr&, const CRemApiLinkXPtr&) { return S_OK; }

// Drops both arguments, so a kind that overrides only HasEntityModifyCheckImpl gives one answer
// for all columns.
bool CKxBaseField::HasEntityModifyCheck(const CRemApiLinkXPtr&, const WCHAR*) { return HasEntityModifyCheckImpl(); }

bool CKxBaseField::HasEntityModifyCheckImpl() { return false; }

HRESULT CKxBaseField::VerifyEntityModify(const WCHAR*, const WCHAR*, const WCHAR*, IUnknown*, const CRemApiLinkXPtr&) {
  // S_FALSE has the value 1 and is a success code, so a FAILED test lets it through; only a
  // comparison tells it from S_OK.
  return S_FALSE;
}

HRESULT CKxBaseField::SendFetchRequest(const CBstr&, CBstr& reply, const CRemApiLinkXPtr&) {
  reply = CBstr();
  return S_OK;
}

HRESULT CKxBaseField::get_LinkFactory(IDispatch** factory) {
  // A null out pointer is tolerated, since the answer is the same error either way.
  if (factory) *factory = nullptr;
  return MakeKxErrorId(KxOLE_INVALID_REQUEST, 449);
}

HRESULT CKxBaseField::get_HasOthersLinkage(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  return S_OK;
}

CBstr CKxBaseField::GetObjectKey(const CBstr& hint) {
  LockGuard guard(*this);
  return ids_.GetObjectKey(hint);
}

// The type code is part of the key because object keys of different types may be equal.
CEntityKey CKxBaseField::EntityKey() { return CEntityKey(type_->entityType_, GetObjectKey()); }

CBstr CKxBaseField::VersionStamp() const {
  CBstr text;
  // A type that names no stamp field skips the lookup and answers the empty text. No lock is taken
  // here, so a caller must hold it.
  if (!type_->versionStampFieldName_.IsEmpty()) fields_.CurrentValue(type_->versionStampFieldName_, text);
  return text;
}
