/*
 * Gives client extensions two services: reading and changing the project's cached data, and
 * looking up entities, table names and numeric ids. The cache methods take the same path:
 * ProjectOf finds the project data behind the service's link, CacheKeyOf turns the caller's id
 * into one key form, and the project data does the work under the table name and that key. Put,
 * get and remove must go on sharing that key step, or an entry stored under one spelling of an id
 * would not be found under another. The look-ups keep no state of their own and go through the
 * link's factories or the global type manager.
 */
#include "metadata/extension_data_services.h"

#include <string>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "metadata/object_type_manager.h"
#include "metadata/project_system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/com/method_boundary.h"
#include "runtime/ids/extensible_id.h"

namespace {

// Raises on a failed look-up instead of returning the code, so callers use the result in the same
// expression. Call it inside a KxMethod body, as the cache methods do.
ProjectDataRef ProjectOf(const CRemApiLinkXPtr& link) {
  ProjectDataRef project;
  const HRESULT hr = CProjectData::FindForLink(link, project);
  if (FAILED(hr)) Global::RaisePublishedError(hr);
  return project;
}

// The cache key of an id: a plain number is filed under the extensible id text of the session's
// domain and project, the number and the type; anything else under its own text.
CBstr CacheKeyOf(const CRemApiLinkXPtr& link, const CBstr& type, const CBstr& id) {
  // An empty id and a text that already is an extensible id are their own keys, so the number test
  // below never sees them.
  if (id.IsEmpty() || CExtensibleID::IsExtensibleIdText(id)) return id;
  for (int i = 0; i < id.GetLength(); ++i)
    if (id.GetString()[i] == u'~' || id.GetString()[i] == u'.') return id;
  // Only a number that prints back to exactly the same text is converted: "12" gives 12 and "12"
  // again, while "007" gives 7 and "7", which differs, so it stays as it is. The comparison also
  // catches "12abc" and numbers too large for a LONG.
  const LONG number = _wtol(id.GetString());
  const std::string digits = std::to_string(number);
  if (CBstr(std::u16string(digits.begin(), digits.end()).c_str()).Compare(id) != 0) return id;
  CKxUserSession* session = link.UserSession();
  // Without a session there is no domain or project to build the key from, so the plain number
  // itself becomes the key.
  if (!session) return id;
  return CExtensibleID(session->DomainName(), session->ProjectName(), number, type).ToString();
}

// The interface type is deduced from the output pointer, so callers name only the class to make.
template <class T, class I>
HRESULT Create(const CRemApiLinkXPtr& link, I** service) {
  return KxCreate<T>(service, link);
}

}  // namespace

// ---- CCacheManager ----

HRESULT CCacheManager::get_CacheKey(LONG* key) {
  return KxMethod(this, "get_CacheKey", [&]() -> HRESULT {
    if (!key) return E_POINTER;
    CRemApiContext* context = Link().Context();
    if (!context) Global::RaisePublishedError(Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL));
    *key = static_cast<LONG>(context->Serial());
    return S_OK;
  });
}

HRESULT CCacheManager::get_CachedData(BSTR type, BSTR id, BSTR* data) {
  return KxMethod(this, "get_CachedData", [&]() -> HRESULT {
    if (!data) return E_POINTER;
    *data = nullptr;
    const CBstr table(type, true);
    CBstr text;
    // A nonzero result means that no entry was found; the text is still handed out, and only the
    // S_FALSE below tells a missing entry from an empty one.
    const int missing = ProjectOf(Link())->GetCachedData(table, CacheKeyOf(Link(), table, CBstr(id, true)), text);
    *data = text.AllocSysString();
    return missing ? S_FALSE : S_OK;
  });
}

HRESULT CCacheManager::put_CachedData(BSTR type, BSTR id, BSTR data) {
  return KxMethod(this, "put_CachedData", [&]() -> HRESULT {
    const CBstr table(type, true);
    ProjectOf(Link())->PutCachedData(table, CacheKeyOf(Link(), table, CBstr(id, true)), CBstr(data, true));
    return S_OK;
  });
}

HRESULT CCacheManager::RemoveCachedData(BSTR type, BSTR id) {
  return KxMethod(this, "RemoveCachedData", [&]() -> HRESULT {
    const CBstr table(type, true);
    ProjectOf(Link())->RemoveCachedData(table, CacheKeyOf(Link(), table, CBstr(id, true)), 0);
    return S_OK;
  });
}

// ---- CDataServiceProvider ----

HRESULT CDataServiceProvider::ItemByTypeAndId(LONG typeCode, LONG id, IDispatch** item) {
  return KxMethod(this, "ItemByTypeAndId", [&]() -> HRESULT {
    return LinkFactories::GetEntityByTypeCode(item, Link(), typeCode, id);
  });
}

HRESULT CDataServiceProvider::ItemByTableNameAndId(BSTR tableName, LONG id, IDispatch** item) {
  return KxMethod(this, "ItemByTableNameAndId", [&]() -> HRESULT {
    // COM callers may pass a null BSTR for an empty string, so null becomes empty text before it
    // reaches the factory.
    return LinkFactories::GetEntityByTypeName(item, Link(), tableName ? tableName : u"", id);
  });
}

HRESULT CDataServiceProvider::ConvertObjectTypeToName(LONG typeCode, BSTR* name) {
  return KxMethod(this, "ConvertObjectTypeToName", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = Global::GetObjectTypeManager().GetTableName(typeCode).AllocSysString();
    return S_OK;
  });
}

HRESULT CDataServiceProvider::GetIDFromEntityKey(VARIANT key, LONG* id) {
  return KxMethod(this, "GetIDFromEntityKey", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    // The variant type must match exactly: a VT_I2 or a VT_I4 passed by reference falls through to
    // E_INVALIDARG, and *id is then left untouched.
    if (key.vt == VT_I4) {
      *id = key.lVal;
      return S_OK;
    }
    if (key.vt == VT_BSTR) {
      *id = CExtensibleID::ParseNumericId(CBstr(key.bstrVal, true));
      return S_OK;
    }
    return E_INVALIDARG;
  });
}

namespace Global {

HRESULT CreateCacheManager(const CRemApiLinkXPtr& link, ICacheManager** service) {
  return Create<CCacheManager>(link, service);
}

HRESULT CreateDataServiceProvider(const CRemApiLinkXPtr& link, IDataServiceProvider** service) {
  return Create<CDataServiceProvider>(link, service);
}

}  // namespace Global
