// The connection's factory properties: every factory of the project through the link's caching
// getter, the generic factories of extension classes, the tree managers, the favorite factories,
// and the entries that are not supported.
#include "connection/factory_getters.h"
#include "connection/kx_connection.h"
#include "kx/guid.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

// Null is refused before the write, then the out pointer is cleared, so a caller never keeps a
// stale pointer beside the error. The four Roots getters rely on this for their own null check.
HRESULT Unsupported(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return KxMethodError(Global::KxCodeToHResult(KxOLE_GENERROR), u"Unsupported factory.");
}

}  // namespace

// Common body of the getters generated by the macro below, which differ only in name and factory
// class. A null out pointer is answered with E_POINTER before KxMethod is entered; after that the
// result is already null if the state check stops the call.
HRESULT CKxConnection::FactoryProperty(const char* getter, KxFactoryClass factoryClass, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return KxMethod(this, getter, [&]() -> HRESULT {
    // The lock is taken before the state check and held through the factory lookup, so link_ is
    // used under the same lock under which the state was checked.
    ObjectLock lock(this);
    CheckState(false);
    return LinkFactories::GetFactory(factoryClass, link_, out);
  });
}

// For an entry (P, C) this defines get_P, which reports itself as "get_P" and asks for
// KxFactoryClass::C. The property name is therefore both the C++ method name and the reported
// text, and renaming an entry changes both.
#define KX_DEFINE_FACTORY_PROPERTY(Property, FactoryClass)          \
  HRESULT CKxConnection::get_##Property(IDispatch** pVal) {          \
    return FactoryProperty("get_" #Property, KxFactoryClass::FactoryClass, pVal); \
  }
// Each entry of the list becomes one method definition here, so a new entry also needs its
// enumerator in KxFactoryClass and its declaration in the class.
KX_CONNECTION_FACTORY_PROPERTIES(KX_DEFINE_FACTORY_PROPERTY)
#undef KX_DEFINE_FACTORY_PROPERTY

HRESULT CKxConnection::get_ExtensionFactory(BSTR EntityClsid, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ExtensionFactory", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CLSID clsid;
    // The null test comes first so that CLSIDFromString is not called without text. Past this line
    // clsid is filled in; on failure it must not be read.
    if (!EntityClsid || FAILED(CLSIDFromString(EntityClsid, &clsid)))
      return KxMethodError(E_INVALIDARG, u"The entity class id is not valid.");
    return LinkFactories::GetGenericFactory(link_, clsid, pVal);
  });
}

// This getter and the next three pass no method name to KxMethod and do no pointer check of their
// own, because Unsupported does it inside the boundary.
HRESULT CKxConnection::get_RootsAnalysisItemFolderFactory(IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT { return Unsupported(pVal); });
}
HRESULT CKxConnection::get_RootsAnalysisItemFactory(IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT { return Unsupported(pVal); });
}
HRESULT CKxConnection::get_RootsDashboardFolderFactory(IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT { return Unsupported(pVal); });
}
HRESULT CKxConnection::get_RootsDashboardPageFactory(IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT { return Unsupported(pVal); });
}

// Answers E_NOTIMPL even for a null pVal, unlike the getters above, which answer E_POINTER. It and
// the next two bypass KxMethod and set no error text.
HRESULT CKxConnection::get_VCS(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}
HRESULT CKxConnection::get_KxSettings(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}
HRESULT CKxConnection::get_ExtensionsManager(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CKxConnection::get_TreeManager(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_TreeManager", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The tree managers pass true, which demands a connected project; the factory getters pass
    // false.
    CheckState(true);
    return LinkFactories::GetTreeManager(link_, pVal);
  });
}

HRESULT CKxConnection::get_TestSetTreeManager(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_TestSetTreeManager", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    // Without a test-lab folder factory the tree manager's initialisation answers the error.
    CComPtr<IDispatch> folders;
    // A failure here is not final: the manager is still requested, with null folders. The error
    // info left by the failed getter is cleared so that it cannot be taken for the outcome of the
    // call that follows.
    if (FAILED(get_TestLabFolderFactory(&folders))) {
      folders = nullptr;
      SetErrorInfo(0, nullptr);
    }
    return Global::CreateTestSetTreeManager(link_, folders, pVal);
  });
}

// Takes no lock and makes no state check itself, since get_ExtensionFactory does both. The call
// passes two KxMethod boundaries, the outer one under the name of the service getter.
HRESULT CKxConnection::ServiceFactory(const char* getter, const WCHAR* clsidText, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return KxMethod(this, getter, [&]() -> HRESULT {
    // get_ExtensionFactory takes a BSTR, which carries a length prefix that a plain literal lacks,
    // hence the copy.
    CComBSTR clsid(clsidText);
    return get_ExtensionFactory(clsid, out);
  });
}

// The four service getters differ only in name and class id. The id is parsed at run time, so a
// mistyped one compiles and shows up only as the "not valid" error of get_ExtensionFactory.
HRESULT CKxConnection::get_ServiceFactory(IDispatch** pVal) {
  return ServiceFactory("get_ServiceFactory", u"{2E22AA2C-BBBC-4a42-AF94-4AB813E1BF34}", pVal);
}
HRESULT CKxConnection::get_ServiceFolderFactory(IDispatch** pVal) {
  return ServiceFactory("get_ServiceFolderFactory", u"{453ACA23-3048-4a31-BB62-5F137B794AD3}", pVal);
}
HRESULT CKxConnection::get_ServiceGroupFactory(IDispatch** pVal) {
  return ServiceFactory("get_ServiceGroupFactory", u"{7186A45C-988F-4c0c-9400-CFED7CB514B0}", pVal);
}
HRESULT CKxConnection::get_ServiceChangeFactory(IDispatch** pVal) {
  return ServiceFactory("get_ServiceChangeFactory", u"{FCA9D6FC-EC5E-40cd-8F1B-08BF9FC79B75}", pVal);
}

// Follows the same steps as FactoryProperty, but the favorite factories have their own getters in
// LinkFactories and need no factory class.
HRESULT CKxConnection::GetCommonFavoriteFolderFactory(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "GetCommonFavoriteFolderFactory", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return LinkFactories::GetFavoriteFolderFactory(link_, pVal);
  });
}

HRESULT CKxConnection::GetCommonFavoriteFactory(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "GetCommonFavoriteFactory", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return LinkFactories::GetFavoriteFactory(link_, pVal);
  });
}
