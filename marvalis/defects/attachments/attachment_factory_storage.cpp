// CAttachmentFactory: the extended storage the factory owns and lends to its attachments.
#include "connection/link_services.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "defects/attachments/attachment_factory.h"
#include "defects/attachments/storage_server_path.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Creates the factory's extended storage on first demand and hands it out under the factory's
// lock. EnsureFactoryStorage either builds the storage and publishes it in storage_, or brings the
// server folder of an existing one up to date. The COM getter calls it first and then takes a
// reference of its own through Storage(). A failed creation is remembered in storageFailed_, so
// later calls stop at once with the same error.
constexpr UINT kFactoryNoStorageText = 240;  // "The Factory failed to create attachment storage object."

}  // namespace

CComPtr<IExtendedStorage> CAttachmentFactory::Storage() {
  LockGuard guard(*this);
  return storage_;
}

HRESULT CAttachmentFactory::EnsureFactoryStorage(bool keptPathFlag, const CBstr& vcPath) {
  bool missing = false;
  {
    // This first lock only takes a snapshot. Another thread may create the storage before the
    // second lock is taken, so storage_ is tested again there.
    LockGuard guard(*this);
    if (storageFailed_) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kFactoryNoStorageText);
    missing = !storage_;
  }
  // The owner is asked without the factory's lock (it may call back into the factory).
  const bool saveEnabled = missing && CanChangeAttachments() == 1;
  LockGuard guard(*this);
  try {
    if (storage_) {
      // With the VCS setting off, an existing storage keeps its server path and vcPath is ignored.
      if (ProjectData().IsNull() || !ProjectData()->Settings().VCS()) return S_OK;
      if (keptPathFlag && !vcPath.IsEmpty()) {
        serverFolder_ = vcPath;
        keptPath_ = -1;
      }
      CComBSTR current;
      if (SUCCEEDED(storage_->get_ServerPath(&current)) && serverFolder_.CompareNoCase(KxBstrText(current)) != 0)
        Global::PutAttachmentServerPath(*storage_, serverFolder_, Link());
      return S_OK;
    }
    if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<_IKxServerLinkServices> services;
    CComPtr<IExtendedStorage> made;
    HRESULT hr = Global::CreateLinkServices(Link(), &services);
    if (SUCCEEDED(hr)) hr = Global::MakeExtendedStorage(services, saveEnabled, &made);
    // A success that delivers no object counts as a failed creation; made is dereferenced below.
    if (SUCCEEDED(hr) && !made) hr = E_POINTER;
    if (FAILED(hr)) {
      storageFailed_ = true;
      return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kFactoryNoStorageText);
    }
    const CBstr client = ProjectData()->GetAttachmentCachePath(Link(), ownerTable_, ownerKey_);
    hr = made->put_ClientPath(CComBSTR(client.GetString()));
    if (FAILED(hr)) return hr;
    // A given path wins and sets keptPath_ to -1; BuildServerFolder chooses the folder only while
    // keptPath_ is 0.
    if (keptPathFlag && !vcPath.IsEmpty()) {
      serverFolder_ = vcPath;
      keptPath_ = -1;
    } else if (keptPath_ == 0) {
      serverFolder_ = BuildServerFolder();
    }
    Global::PutAttachmentServerPath(*made, serverFolder_, Link());
    // Published last: if put_ClientPath fails, storage_ stays null and the next call tries again.
    storage_ = made;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CAttachmentFactory::get_AttachmentStorage(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return KxPartMethod(KxImpl().Site(), "get_AttachmentStorage", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const HRESULT hr = EnsureFactoryStorage(false, CBstr());
    if (FAILED(hr)) return hr;
    CComPtr<IExtendedStorage> storage = Storage();
    if (!storage) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kFactoryNoStorageText);
    *pVal = storage.Detach();  // IExtendedStorage is an IDispatch
    return S_OK;
  });
}
