/*
 * Keeps an administrator's name, domain and password as properties and passes them, over the
 * manager's own server link, with each request to create or remove a database. Putting the
 * password is the step that connects, so a client sets the three properties before asking for
 * database work. The lock is held during those server calls, so a slow one also delays the
 * property reads.
 */
#include "metadata/db_manager.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"

namespace {

CComBSTR Bstr(const CBstr& text) { return CComBSTR(text.GetString()); }

}  // namespace

CDBManager::CDBManager() = default;

CDBManager::~CDBManager() {
  // Sent whether or not the manager ever connected; nothing of its failure is reported.
  try {
    Global::DirectServerCalls(link_).DiconnectAdmin();
  } catch (...) {
    // Drops error information a failed disconnect may have left on the thread, so that it is not
    // taken for the description of a later failure.
    SetErrorInfo(0, nullptr);
  }
}

// The field comes in by reference and is read only once the lock is held; copying it at the call
// would read it unguarded.
HRESULT CDBManager::GetText(const char* method, const CBstr& text, BSTR* pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = text.AllocSysString();
    return S_OK;
  });
}

HRESULT CDBManager::PutText(const char* method, CBstr& text, BSTR newVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    Guard guard(lock_);
    text = CBstr(newVal ? newVal : u"");
    return S_OK;
  });
}

HRESULT CDBManager::get_AdminUserName(BSTR* pVal) { return GetText("get_AdminUserName", adminUserName_, pVal); }
HRESULT CDBManager::put_AdminUserName(BSTR newVal) { return PutText("put_AdminUserName", adminUserName_, newVal); }
HRESULT CDBManager::get_Domain(BSTR* pVal) { return GetText("get_Domain", domain_, pVal); }
HRESULT CDBManager::put_Domain(BSTR newVal) { return PutText("put_Domain", domain_, newVal); }
HRESULT CDBManager::get_AdminUserPassword(BSTR* pVal) { return GetText("get_AdminUserPassword", adminPassword_, pVal); }

HRESULT CDBManager::put_AdminUserPassword(BSTR newVal) {
  return KxMethod(this, "put_AdminUserPassword", [&]() -> HRESULT {
    const CBstr password(newVal ? newVal : u"");
    // Held across the server call: two puts cannot both connect.
    Guard guard(lock_);
    // Putting "a" and then "b" connects with "a" and then changes the password to "b". If
    // connecting throws, the flag stays false and the next put tries to connect again.
    if (!connectedAsAdmin_) {
      link_.ConnectAsAdmin(Bstr(password));
      connectedAsAdmin_ = true;
    } else {
      link_.ChangeAdminPassword(Bstr(password));
    }
    // Stored last, so a throw from the server call leaves the earlier password in place.
    adminPassword_ = password;
    return S_OK;
  });
}

HRESULT CDBManager::CreateDatabase(LONG DBType, BSTR DBName, BSTR ConnectionString) {
  return KxMethod(this, "CreateDatabase", [&]() -> HRESULT {
    Guard guard(lock_);
    link_.CreateDatabase(Bstr(domain_), static_cast<INT>(DBType), DBName, ConnectionString, Bstr(adminUserName_),
                         Bstr(adminPassword_));
    return S_OK;
  });
}

HRESULT CDBManager::RemoveDatabase(BSTR DBName) {
  return KxMethod(this, "RemoveDatabase", [&]() -> HRESULT {
    Guard guard(lock_);
    link_.RemoveDatabase(Bstr(domain_), DBName, Bstr(adminUserName_), Bstr(adminPassword_));
    return S_OK;
  });
}

namespace Global {

HRESULT MakeDBManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  CComPtr<CDBManager> made;
  const HRESULT hr = KxCreate<CDBManager>(&made, link);
  if (FAILED(hr)) return hr;
  *manager = static_cast<IDBManager*>(made.Detach());
  return S_OK;
}

}  // namespace Global
