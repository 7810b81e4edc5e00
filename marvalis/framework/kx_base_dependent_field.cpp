// The dependent kind: the owner kept at run time, its key items and the owner-permission gate.
#include "framework/kx_base_dependent_field.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime_errors.h"

// The flag is kept apart from the text, so even an empty table given here replaces OwnerTableName.
// InitNewItem does not clear it, so a later initialisation takes the same table.
void CKxBaseDependentField::SetOwnerTableFromObject(const CBstr& table) {
  LockGuard guard(*this);
  objectOwnerTable_ = table;
  ownerTableFromObject_ = true;
}

CBstr CKxBaseDependentField::OwnerTable() {
  LockGuard guard(*this);
  return ownerTable_;
}

LONG CKxBaseDependentField::OwnerTypeCode() {
  LockGuard guard(*this);
  return ownerTypeCode_;
}

// Holds the lock throughout, so table and type code change together for readers such as
// OwnerTable. The base runs first because the field writes below need an entity that is already
// set up.
HRESULT CKxBaseDependentField::InitNewItem(const VARIANT& ownerId, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(ownerId, link);
  if (FAILED(hr)) return hr;
  try {
    ownerTable_ = ownerTableFromObject_ ? objectOwnerTable_ : OwnerTableName();
    const CObjectTypeInfo* ownerType =
        ownerTable_.IsEmpty() ? nullptr : Global::GetObjectTypeManager().FindByTableName(ownerTable_);
    // Both an empty table and one without a descriptor end as -1.
    ownerTypeCode_ = ownerType ? ownerType->entityType_ : -1;
    // A stored entity stops here: its owner is kept in memory, but its owner fields are not
    // written again.
    if (!IsVirtual()) return hr;
    const CBstr typeField = OwnerTypeFieldName();
    if (!typeField.IsEmpty()) {
      // The type goes in before the id, and a failure returns at once, leaving the id field
      // unwritten.
      const HRESULT put = PutFieldValue(typeField, static_cast<_variant_t>(ownerTable_), nullptr, link);
      if (FAILED(put)) return put;
    }
    LONG owner = 0;
    // When no number can be had from ownerId, the owner-id field is left alone and the
    // initialisation still succeeds.
    if (OwnerIdOf(ownerId, owner)) {
      _variant_t number;
      number.vt = VT_I4;
      number.lVal = owner;
      const HRESULT put = PutFieldValue(OwnerIdFieldName(), number, nullptr, link);
      if (FAILED(put)) return put;
    }
    // Still the base's own success code, since the puts use a separate result.
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Types without the owner check pass before anything is looked up. For the others each missing
// piece, and any exception, refuses the change, so a failed lookup never grants the right.
bool CKxBaseDependentField::IsFieldEditable(const CRemApiLinkXPtr& link) {
  if (!Type().ownerCheck_) return true;
  try {
    const CBstr ownerTable = OwnerTable();
    // The project is tested here because the permission lookup below dereferences it.
    if (ownerTable.IsEmpty() || ProjectData().IsNull()) return false;
    CKxUserSession* session = link.UserSession();
    if (!session) return false;
    CComPtr<ICustomizationPermissionChecks> checks;
    if (FAILED(Global::GetPermissionChecks(*ProjectData(), link, checks))) return false;
    return checks->HasModifyPermission(ownerTable, session->Group());
  } catch (...) {
    return false;
  }
}

HRESULT CKxBaseDependentField::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                         const CRemApiLinkXPtr& link) {
  // The gate depends on the owner's table and the user's group, not on the field, so a refusal
  // covers every field alike and comes before the base sees the value.
  if (!IsFieldEditable(link)) return MakeKxErrorId(KxOLE_E_PERMISSION, kNoPermissionString);
  return CKxBaseOwnedField::put_Field(name, value, item, link);
}

HRESULT CKxBaseDependentField::BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) {
  HRESULT hr = CKxBaseOwnedField::BuildOwnerKeyRecord(ownerKey);
  if (FAILED(hr)) return hr;
  const CBstr typeField = OwnerTypeFieldName();
  // Each item pairs a field of this entity with a fixed key name.
  if (!typeField.IsEmpty()) ownerKey.emplace_back(typeField, CBstr(u"OWNER_TYPE"));
  return S_OK;
}

// Goes from the kept table name to a factory object, then to its IBaseFactory interface. The
// reference handed out comes from the final QueryInterface; the one in found is released on
// return.
HRESULT CKxBaseDependentField::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const CBstr ownerTable = OwnerTable();
  if (ownerTable.IsEmpty())
    return Global::MakeError(E_FAIL, u"The owner's table of the entity is not known.", Type().clsid_, GUID_NULL);
  CComPtr<IDispatch> found;
  HRESULT hr = Global::GetFactoryByTypeName(link, ownerTable, &found);
  if (FAILED(hr)) return hr;
  // A lookup may succeed and still bring no object, so this is tested apart from hr.
  if (!found) return Global::MakeError(E_FAIL, u"The owner's table has no factory.", Type().clsid_, GUID_NULL);
  return found->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(factory));
}
