// CDBManager (coclass DBManager): a site administrator's creation and removal of project
// databases on a domain of the server, through a copy of the connection's server link. The first
// password put connects as administrator, later ones change the password; destruction always
// disconnects the administrator, every failure of that dropped.
//
// Threads: every member takes the manager's lock, the password put across its server call.
#pragma once

#include <mutex>

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_query.h"
#include "runtime/strings/cbstr.h"

class CDBManager : public IDispatchImpl<IDBManager>,
                   public KxSupportErrorInfoOf<CDBManager>,
                   public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CDBManager>,
                   public CKxBase {
  KX_COCLASS(CDBManager, DBManager)

 public:
  CDBManager();
  ~CDBManager() override;

  HRESULT get_AdminUserName(BSTR* pVal) override;
  HRESULT put_AdminUserName(BSTR newVal) override;
  HRESULT get_Domain(BSTR* pVal) override;
  HRESULT put_Domain(BSTR newVal) override;
  HRESULT get_AdminUserPassword(BSTR* pVal) override;
  HRESULT put_AdminUserPassword(BSTR newVal) override;
  HRESULT CreateDatabase(LONG DBType, BSTR DBName, BSTR ConnectionString) override;
  HRESULT RemoveDatabase(BSTR DBName) override;

 private:
  typedef std::lock_guard<std::mutex> Guard;

  HRESULT GetText(const char* method, const CBstr& text, BSTR* pVal);
  HRESULT PutText(const char* method, CBstr& text, BSTR newVal);

  std::mutex lock_;
  CBstr adminUserName_;
  CBstr adminPassword_;
  CBstr domain_;
  bool connectedAsAdmin_ = false;
};

namespace Global {

// The connection's database-manager maker: a new manager on a copy of the link.
[[nodiscard]] HRESULT MakeDBManager(const CRemApiLinkXPtr& link, IDispatch** manager);

}  // namespace Global
