/*
 * Answers permission questions by forwarding them to the checks of the project's customization.
 * Each member copies its link and lets ChecksOf find the project and its checks; the user session
 * goes along too, except in FieldOwner, whose check takes none. Null strings are replaced by empty
 * ones on the way. CanModifyField takes one step more: DataObjectOf finds the entity's data object
 * in the project's cache, since the field check takes both that and the COM object.
 */
#include "framework/customization_permission_service.h"

#include "connection/disp_cache.h"
#include "connection/project_data.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "framework_entities.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT NotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

// The project of the link and its permission checks; 1021 without a connected project, 5010/146
// (as the factories answer) when the customization has no permission checks.
HRESULT ChecksOf(const CRemApiLinkXPtr& link, ProjectDataRef& project,
                 CComPtr<ICustomizationPermissionChecks>& checks) {
  // A link without a user session counts as not connected, and no project is looked up for it.
  if (!link.UserSession()) return NotConnected();
  HRESULT hr = CProjectData::FindForLink(link, project);
  if (FAILED(hr)) return hr;
  hr = Global::GetPermissionChecks(*project, link, checks);
  if (hr == E_NOINTERFACE) return Global::MakeKxError(KxOLE_INTERNAL, 146u, GUID_NULL, GUID_NULL);
  return hr;
}

// COM has one object answer IUnknown with the same pointer whichever interface is asked, while its
// other interface pointers may differ. Comparing these results therefore tells whether two
// pointers mean the same object. Null gives a null identity.
CComPtr<IUnknown> Identity(IUnknown* object) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

// The data object of an entity object of the project: the one the project's object cache holds
// under the entity's key in its type's table, provided it belongs to that entity object.
RefPtr<CKxBaseField> DataObjectOf(CProjectData& project, IDispatch* entity) {
  RefPtr<CKxBaseField> none;
  CComPtr<_IBaseFieldInternal2> internal;
  if (!entity ||
      FAILED(entity->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&internal))) ||
      !internal)
    return none;
  BSTR keyText = nullptr;
  LONG typeCode = 0;
  if (FAILED(internal->get_KeyString(&keyText))) return none;
  const CBstr key(keyText, false);
  if (key.IsEmpty() || FAILED(internal->get_ObjectType(&typeCode))) return none;
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(typeCode);
  // An unknown type code yields no cache, which ends in the same null answer as a key the cache
  // lacks.
  CDispCache* cache = type ? project.FindObjectCache(type->tableName_) : nullptr;
  CDispCache::EntityRef cached;
  if (!cache || !cache->Find(key, cached) || cached.IsNull()) return none;
  auto* data = dynamic_cast<CKxBaseField*>(cached.Get());
  // A data object whose last release has begun must not be handed out again, and one without a
  // controlling unknown has no entity to compare with.
  if (!data || data->LastReleaseBegun() || !data->GetControllingUnknown()) return none;
  // Key and type can match while the caller holds a different COM object with the same key; that
  // object gets none.
  if (Identity(data->GetControllingUnknown()) != Identity(entity)) return none;
  return MakeComRefPtr<CKxBaseField>(data);
}

}  // namespace

HRESULT CCustomizationPermissionService::VerifyAddItem(BSTR tableName) {
  return KxMethod(this, "VerifyAddItem", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    ProjectDataRef project;
    CComPtr<ICustomizationPermissionChecks> checks;
    const HRESULT hr = ChecksOf(link, project, checks);
    if (FAILED(hr)) return hr;
    return checks->VerifyAddItem(tableName ? tableName : u"", link.UserSession());
  });
}

HRESULT CCustomizationPermissionService::VerifyRemoveItem(BSTR tableName, IDispatch* entity) {
  return KxMethod(this, "VerifyRemoveItem", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    ProjectDataRef project;
    CComPtr<ICustomizationPermissionChecks> checks;
    const HRESULT hr = ChecksOf(link, project, checks);
    if (FAILED(hr)) return hr;
    return checks->VerifyRemoveItem(entity, tableName ? tableName : u"", link.UserSession());
  });
}

HRESULT CCustomizationPermissionService::FieldOwner(BSTR tableName, IDispatch* field, BSTR* owner) {
  return KxMethod(this, "FieldOwner", [&]() -> HRESULT {
    // A null owner is refused first; after that, *owner is null on each failure up to the
    // forwarded call.
    if (!owner) return E_POINTER;
    *owner = nullptr;
    const CRemApiLinkXPtr link(Link());
    ProjectDataRef project;
    CComPtr<ICustomizationPermissionChecks> checks;
    const HRESULT hr = ChecksOf(link, project, checks);
    if (FAILED(hr)) return hr;
    return checks->GetEntityOwner(tableName ? tableName : u"", owner, field);
  });
}

HRESULT CCustomizationPermissionService::CanModifyField(IDispatch* entity, BSTR fieldName, BSTR currentValue,
                                                        BSTR newValue) {
  return KxMethod(this, "CanModifyField", [&]() -> HRESULT {
    // Null is E_POINTER even without a connection, as the link is not looked at yet; an object
    // that fails the cache match gets E_INVALIDARG below.
    if (!entity) return E_POINTER;
    const CRemApiLinkXPtr link(Link());
    ProjectDataRef project;
    CComPtr<ICustomizationPermissionChecks> checks;
    const HRESULT hr = ChecksOf(link, project, checks);
    if (FAILED(hr)) return hr;
    const RefPtr<CKxBaseField> data = DataObjectOf(*project, entity);
    if (data.IsNull()) return KxMethodError(E_INVALIDARG, u"The object is not an entity of the connected project.");
    // data keeps its reference until the check returns, so the raw pointer stays valid.
    return checks->VerifyModifyField(data.Get(), fieldName ? fieldName : u"", currentValue ? currentValue : u"",
                                     newValue ? newValue : u"", link.UserSession(), entity);
  });
}

namespace Global {

HRESULT CreateCustomizationPermissionService(const CRemApiLinkXPtr& link, ICustomizationPermissionService** service) {
  return KxCreate<CCustomizationPermissionService>(service, link);
}

}  // namespace Global
