// CKxBaseField: the permission questions an entity answers for others: its owner, and whether the
// session's user may remove an entity of a table (the entity of the id found in the table's object
// cache, else made by the table's factory, so that owner-sensitive rights can be decided).
#include "KxAPIOLELib_fwd.h"
#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/kx_base_field.h"
#include "framework/customization_access.h"
#include "framework_seams.h"
#include "runtime/ids/extensible_id.h"

namespace {

// The id as a number when it is one of the integer kinds (by reference or not).
bool NumericId(const VARIANT& id, LONG& number) {
  _variant_t converted;
  const VARTYPE type = id.vt & ~VT_BYREF;
  switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      if (FAILED(VariantChangeType(&converted, &id, 0, VT_I4))) return false;
      number = converted.lVal;
      return true;
    default:
      return false;
  }
}

// The object-cache key of an id of the table: a number keys by its extensible id in the session's
// domain and project; a text (a text id or an extensible id text) keys as it is.
CBstr CacheKeyOf(const CBstr& table, const VARIANT& id, const CRemApiLinkXPtr& link) {
  LONG number = 0;
  if (NumericId(id, number)) {
    CKxUserSession* session = link.UserSession();
    if (!session) return CBstr();
    return CExtensibleID(session->DomainName(), session->ProjectName(), number, table).ToString();
  }
  const VARTYPE type = id.vt & ~VT_BYREF;
  if (type == VT_EMPTY || type == VT_NULL || type == VT_ERROR) return CBstr();
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &id, 0, VT_BSTR))) return CBstr();
  return CBstr(static_cast<const VARIANT&>(text));
}

// The entity object of the id when the table's object cache holds it.
CComPtr<IDispatch> CachedEntityObject(CProjectData& project, const CBstr& table, const CBstr& key) {
  CComPtr<IDispatch> object;
  if (key.IsEmpty()) return object;
  CDispCache* cache = project.FindObjectCache(table);
  CDispCache::EntityRef cached;
  if (!cache || !cache->Find(key, cached) || cached.IsNull()) return object;
  // The reference taken keeps the entity's COM object alive while it is asked.
  auto* entity = dynamic_cast<CKxBaseField*>(cached.Get());
  if (!entity || entity->LastReleaseBegun() || !entity->GetControllingUnknown()) return object;
  entity->GetControllingUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object));
  return object;
}

// The entity object of the id made by the table's factory; none while the factories cannot be
// had or the factory has no such item.
CComPtr<IDispatch> FactoryEntityObject(const CBstr& table, const VARIANT& id, const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> object;
  CComPtr<IDispatch> factoryObject;
  if (FAILED(Global::GetFactoryByTypeName(link, table.GetString() ? table.GetString() : u"", &factoryObject)) ||
      !factoryObject)
    return object;
  CComPtr<IBaseFactory> factory;
  if (FAILED(factoryObject->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory))) || !factory)
    return object;
  CComPtr<IDispatch> item;
  if (FAILED(factory->get_Item(id, &item))) return object;
  return item;
}

}  // namespace

HRESULT CKxBaseField::_GetEntityOwner(const CBstr&, BSTR* owner, const CRemApiLinkXPtr& link) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  try {
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<ICustomizationPermissionChecks> checks;
    HRESULT hr = Global::GetPermissionChecks(*projectData_, link, checks);
    if (hr == E_NOINTERFACE) return MakeKxErrorId(KxOLE_INTERNAL, 146);
    if (FAILED(hr)) return hr;
    // The customization finds the table's owner column (or the parent that holds the owner) and
    // reads it from this entity's current values.
    return checks->GetEntityDataOwner(TableName(), owner, this);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_VerifyRemoveItem(const CBstr& table, const VARIANT& id, const CRemApiLinkXPtr& link) {
  try {
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<ICustomizationPermissionChecks> checks;
    HRESULT hr = Global::GetPermissionChecks(*projectData_, link, checks);
    if (hr == E_NOINTERFACE) return MakeKxErrorId(KxOLE_INTERNAL, 146);
    if (FAILED(hr)) return hr;
    // Without an entity object the check cannot see an owner, so an owner-only right is refused.
    CComPtr<IDispatch> entity = CachedEntityObject(*projectData_, table, CacheKeyOf(table, id, link));
    if (!entity) entity = FactoryEntityObject(table, id, link);
    return checks->VerifyRemoveItem(entity, table, link.UserSession());
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
