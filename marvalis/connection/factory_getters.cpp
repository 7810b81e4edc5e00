// The link-level factory getters: the caching getter of the slot classes, the generic stub
// factories by class id, the lookups by type code and table name, entities by type, the tree
// managers and the favorite factories.
#include "connection/factory_getters.h"

#include <string>

#include "connection/factory_creating.h"
#include "connection/factory_creators.h"
#include "connection/factory_slot_table.h"
#include "connection/factory_stub_kinds.h"
#include "connection/object_type_lookup.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/tree_manager_seam.h"
#include "framework_seams.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/cbstr.h"

namespace {

void LinkRecord(const std::string& text, const CRemApiLinkXPtr* link) {
  CLogRecord record(text.c_str(), true, true, false, link, g_pLogMQ);
}

HRESULT NotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

HRESULT NotAvailable(const std::u16string& text) {
  return Global::MakeError(E_NOTIMPL, text.c_str(), GUID_NULL, GUID_NULL);
}

// The getter's own start record, written before the creating step's records.
constexpr char kGetterStart[] = "CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start";

// Widened to UTF-16 so that it can be joined with the u"" pieces of the messages.
std::u16string Number(LONG value) { return KxFromUtf8(std::to_string(value)); }

}  // namespace

namespace LinkFactories {

// On a miss the factory is made and bound first and offered to the cache last. What KeepFactory
// returns is handed out, not `made`, because another thread may have stored its factory first.
HRESULT GetFactory(KxFactoryClass factoryClass, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // Tested before the link's context, so a class without a slot answers E_INVALIDARG even on a
  // link that is not connected.
  const KxFactorySlotRow* row = Global::FactorySlotRow(factoryClass);
  if (!row) return Global::MakeError(E_INVALIDARG, u"The factory class has no cache slot.", GUID_NULL, GUID_NULL);
  CRemApiContext* context = link.Context();
  if (!context) return NotConnected();
  const int slot = static_cast<int>(row->factoryClass);
  if (CComPtr<IDispatch> cached = context->CachedFactory(slot)) {
    *factory = cached.Detach();
    return S_OK;
  }
  // Read before the making starts and passed to KeepFactory at the end. Read any later, it would
  // hide a change of the cache's generation that happened while the factory was being made and
  // bound.
  const ULONGLONG generation = context->FactoryCacheGeneration();
  LinkRecord(kGetterStart, &link);
  CComPtr<IDispatch> made;
  const HRESULT hr = Global::MakeBoundFactory(factoryClass, nullptr, link, made);
  if (FAILED(hr)) return hr;
  *factory = context->KeepFactory(slot, made, generation).Detach();
  return hr;
}

// The slot table is asked first, so a code it serves ends in the slot cache. A code without a row,
// or whose row has byTypeCode false, falls through to the descriptor, whose class id is the key of
// the generic cache.
HRESULT GetFactoryByTypeCode(LONG typeCode, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (const KxFactorySlotRow* row = Global::FactorySlotRowByTypeCode(typeCode))
    return GetFactory(row->factoryClass, link, factory);
  const CObjectTypeInfo* type = Global::FindObjectTypeByCode(typeCode);
  if (!type) return NotAvailable(u"The factory of entity type " + Number(typeCode) + u" is not available.");
  return GetGenericFactory(link, type->clsid_, factory);
}

// The cache is asked before the descriptor, so a class id already served needs no type lookup. On
// a miss the way runs from class id to descriptor, from its factoryKind_ to a stub class, and from
// there to a stub that is made with the descriptor as its field type and then bound.
HRESULT GetGenericFactory(const CRemApiLinkXPtr& link, REFCLSID entityClsid, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiContext* context = link.Context();
  if (!context) return NotConnected();
  if (CComPtr<IDispatch> cached = context->CachedGenericFactory(entityClsid)) {
    *factory = cached.Detach();
    return S_OK;
  }
  const ULONGLONG generation = context->FactoryCacheGeneration();
  const CObjectTypeInfo* type = Global::FindObjectTypeByClsid(entityClsid);
  if (!type) return NotAvailable(u"The factory of this entity class is not available.");
  // Only a starting value: StubFactoryClassOfKind overwrites it whenever it answers true, and
  // false leaves the function.
  KxFactoryClass stub = KxFactoryClass::kGenericStub;
  if (!Global::StubFactoryClassOfKind(type->factoryKind_, &stub))
    return NotAvailable(u"The factory of entity kind " + Number(type->factoryKind_) + u" is not available.");
  // The stub factories have no getter record of their own: the creating step's come first.
  CComPtr<IDispatch> made;
  const HRESULT hr = Global::MakeBoundFactory(stub, type, link, made);
  if (FAILED(hr)) return hr;
  *factory = context->KeepGenericFactory(entityClsid, made, generation).Detach();
  return hr;
}

// Translates the name into a type code and leaves the choice between slot class and stub to
// GetFactoryByTypeCode, so both names and codes share the same cached factories.
HRESULT GetFactoryByTypeName(IDispatch** factory, const CRemApiLinkXPtr& link, const WCHAR* tableName) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const CObjectTypeInfo* type = Global::FindObjectTypeByTable(tableName);
  if (!type) {
    // A std::u16string must not be built from a null pointer; a null name shows as empty quotes in
    // the message.
    return NotAvailable(u"The factory of the table \"" + std::u16string(tableName ? tableName : u"") +
                        u"\" is not available.");
  }
  return GetFactoryByTypeCode(type->entityType_, link, factory);
}

bool IsKnownEntityType(const WCHAR* tableName) { return Global::FindObjectTypeByTable(tableName) != nullptr; }

HRESULT FactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory) {
  return GetFactoryByTypeName(factory, link, typeName);
}

// Reaches the entity through its factory, which comes from the cache when it is there, so reading
// several entities of one type does not make a factory each time.
HRESULT GetEntityByTypeCode(IDispatch** entity, const CRemApiLinkXPtr& link, LONG typeCode, LONG id) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = GetFactoryByTypeCode(typeCode, link, &factory);
  if (FAILED(hr)) return hr;
  // The getters hand out plain IDispatch, while get_Item belongs to IBaseFactory, so the factory
  // has to be asked for that interface.
  CComPtr<IBaseFactory> items = factory.try_as<IBaseFactory>();
  if (!items) return Global::MakeError(E_NOINTERFACE, u"The factory does not hand out items.", GUID_NULL, GUID_NULL);
  _variant_t key(id);
  return items->get_Item(key, entity);
}

// Resolving the name here, not through GetFactoryByTypeName, lets an unknown table be reported as
// missing entities and not as a missing factory.
HRESULT GetEntityByTypeName(IDispatch** entity, const CRemApiLinkXPtr& link, const WCHAR* tableName, LONG id) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  const CObjectTypeInfo* type = Global::FindObjectTypeByTable(tableName);
  if (!type) {
    return NotAvailable(u"The entities of the table \"" + std::u16string(tableName ? tableName : u"") +
                        u"\" are not available.");
  }
  return GetEntityByTypeCode(entity, link, type->entityType_, id);
}

HRESULT GetTreeManager(const CRemApiLinkXPtr& link, ITestPlanTreeSeam** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  if (!link.UserSession()) return NotConnected();
  // The Global:: is needed: without it the name would resolve to this same overload, which would
  // call itself without end.
  return Global::GetTreeManager(link, manager);
}

HRESULT GetTreeManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  // The manager comes first: while its layer is not there, that is what the caller hears, not the
  // state of the folder factory it would read the tree through.
  CComPtr<ITestPlanTreeSeam> made;
  // The type of &made selects the seam overload above, which also makes the user session test for
  // this one.
  const HRESULT hr = GetTreeManager(link, &made);
  if (FAILED(hr)) return hr;
  // `made` gives up its seam reference on return; the caller keeps only what Object puts in the
  // out.
  return made->Object(manager);
}

HRESULT GetTestSetTreeManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  // Asked before the folder factory is fetched, so that a missing maker is not hidden behind a
  // folder failure and no factory is made and cached for nothing.
  HRESULT hr = Global::CheckTestSetTreeManagerMaker();
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> folders;
  hr = GetFactory(KxFactoryClass::kTestLabFolder, link, &folders);
  if (FAILED(hr)) return hr;
  // The maker can still be removed after the check above; this call then answers "not available"
  // itself.
  return Global::CreateTestSetTreeManager(link, folders, manager);
}

namespace {

// Neither looks in the context's cache nor stores there, so each call makes another factory and
// the caller gets the reference made here. `getter` is only the name written in the records, for
// example "CRemApiLinkXPtr::GetFavoriteFactory begin".
HRESULT NewFactory(KxFactoryClass factoryClass, const char* getter, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LinkRecord(std::string("CRemApiLinkXPtr::") + getter + " begin", &link);
  LinkRecord(kGetterStart, &link);
  CComPtr<IDispatch> made;
  const HRESULT hr = Global::MakeBoundFactory(factoryClass, nullptr, link, made);
  // Leaves before the end record, so a "begin" without its "end" in the log points to a call that
  // did not succeed.
  if (FAILED(hr)) return hr;
  LinkRecord(std::string("CRemApiLinkXPtr::") + getter + " end", &link);
  *factory = made.Detach();
  return hr;
}

}  // namespace

HRESULT GetFavoriteFolderFactory(const CRemApiLinkXPtr& link, IDispatch** factory) {
  return NewFactory(KxFactoryClass::kFavoriteFolder, "GetFavoriteFolderFactory", link, factory);
}

HRESULT GetFavoriteFactory(const CRemApiLinkXPtr& link, IDispatch** factory) {
  return NewFactory(KxFactoryClass::kFavorite, "GetFavoriteFactory", link, factory);
}

}  // namespace LinkFactories
