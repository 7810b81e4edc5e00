// CSingleFileRepositoryStorage (coclass SingleFileRepositoryStorage): the extended storage the
// module installs as the maker of the storages the object model hands out, until the repository
// transfer with its zip archives replaces it. It moves one file at a time between its client folder
// (ClientPath) and its server folder (ServerPath) with the server's repository functions:
//
//   Load   "DownloadRepositoryFiles" {ROOT, FILES = {NAME, IS_DIR "N"}, IS_ZIP "N"} into a temporary
//          file, copied to ClientPath + "\" + the local name (the folder made, the file replaced);
//          RootPath = ClientPath.
//   Save   "UploadRepositoryFiles" {ROOT, IS_ZIP "N", NAME, TIME = the local last-write time
//          "yyyy-m-dd hh:mm:ss"} with the local file; nothing (S_OK) when saving is disabled. A
//          missing file answers 2; a refused upload 1591 "You do not have the required
//          permissions ..." unless the server said 1592 (a blocked file type), which passes.
//
// The file list (FSysFilter) names one file: "<name>", "<local name> <server name>", or a bare name.
// A wildcard or a folder answers E_NOTIMPL "Transfers of several files are not available yet.";
// a name with a folder part, a drive or a parent folder E_INVALIDARG. Both synchronize values
// transfer on the caller's thread. Root, Delete, SaveEx, LoadEx and Progress answer E_NOTIMPL;
// Cancel and GetLastError S_OK; ActionFinished 1.
//
// ServerPath put is refused (1300, "You do not have the required permissions to work with Extended
// Storage repository. ...") when the link has a session that may not use extended storage, unless
// the internal-operation flag is raised (the object model's own put). The two folders are guarded
// by the object's lock; a transfer works on the copies it took at its start.
#pragma once

#include <mutex>

#include "connection_seams.h"
#include "defects_rows_classes.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CSingleFileRepositoryStorage : public KxImplements_SingleFileRepositoryStorage<CSingleFileRepositoryStorage> {
 public:
  // The KxCreate step: the link's services and whether Save writes.
  void Init(_IKxServerLinkServices* link, bool saveEnabled);

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT Load(BSTR FSysFilter, VARIANT_BOOL synchronize, BSTR* RootPath) override;
  HRESULT Save(BSTR FSysFilter, VARIANT_BOOL synchronize) override;
  HRESULT Delete(BSTR FSysFilter, LONG nDeleteType) override;
  HRESULT get_ServerPath(BSTR* pVal) override;
  HRESULT put_ServerPath(BSTR path) override;
  HRESULT get_ClientPath(BSTR* pVal) override;
  HRESULT put_ClientPath(BSTR path) override;
  HRESULT Cancel() override;
  HRESULT get_ActionFinished(LONG* pVal) override;
  HRESULT Progress(LONG* Total, LONG* Current, BSTR* Files) override;
  HRESULT GetLastError() override;
  HRESULT SaveEx(BSTR FSysFilter, VARIANT_BOOL synchronize, IList** pVal, VARIANT_BOOL* pNonFatalErrorOccured) override;
  HRESULT LoadEx(BSTR FSysFilter, VARIANT_BOOL synchronize, IList** pVal, VARIANT_BOOL* pNonFatalErrorOccured,
                 BSTR* RootPath) override;

 private:
  // A folder handed out, or set, under the lock.
  HRESULT GiveFolder(const CBstr& folder, BSTR* out);
  void KeepFolder(CBstr& folder, BSTR path);
  // The two folders as they are now.
  void Folders(CBstr& client, CBstr& server);
  // E_NOTIMPL "<member> of the single-file storage is not available."
  HRESULT NotAvailable(const char16_t* member);

  std::mutex lock_;
  CComPtr<_IKxServerLinkServices> link_;
  bool saveEnabled_ = false;
  CBstr clientPath_;
  CBstr serverPath_;
};

namespace Global {

// The extended-storage maker (runtime/helpers/helper_services.h): a new storage bound to the link.
HRESULT MakeSingleFileRepositoryStorage(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage);

}  // namespace Global
