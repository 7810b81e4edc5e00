#include "runtime/helpers/extended_storage.h"

#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"
#include "runtime/com/method_boundary.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/permissions/feature_checks.h"

namespace Global {

namespace {

// ServerPath is set with the link context's flag at 1; the flag gets its earlier value back
// whatever the setter does. A link without a context (S_FALSE) has no flag to change, and a flag
// that cannot be read or changed does not stop the path from being set.
HRESULT SetServerPath(_IKxServerLinkServices* link, IExtendedStorage* storage, const CBstr& serverPath) {
  LONG earlier = 0;
  bool flagged = link->ContextFlag(&earlier) == S_OK;
  if (flagged) link->SetContextFlag(1);
  struct Restore {
    _IKxServerLinkServices* link;
    bool flagged;
    LONG earlier;
    ~Restore() {
      if (flagged) link->SetContextFlag(earlier);
    }
  } restore{link, flagged, earlier};
  return storage->put_ServerPath(CComBSTR(std::u16string_view(serverPath.GetString(), serverPath.GetLength())));
}

}  // namespace

HRESULT CreateExtendedStorage(_IKxServerLinkServices* link, const CBstr& clientPath, const CBstr& serverPath,
                              bool skipCheck, IDispatch** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!link) return E_POINTER;
  return KxHelperMethod([&]() -> HRESULT {
    if (!skipCheck && !IsExtendedStorageAllowed(link)) {
      return MakeKxError(FIELD_E_NO_PERMISSION, 289u, GUID_NULL, GUID_NULL);
    }
    CComPtr<IExtendedStorage> storage;
    HRESULT hr = MakeExtendedStorage(link, true, &storage);
    if (FAILED(hr)) return hr;
    if (!storage) return E_POINTER;
    if (!clientPath.IsEmpty()) {
      hr = PrepareClientPath(clientPath);
      if (FAILED(hr)) return hr;
      hr = storage->put_ClientPath(CComBSTR(std::u16string_view(clientPath.GetString(), clientPath.GetLength())));
      if (FAILED(hr)) return hr;
    }
    if (!serverPath.IsEmpty()) {
      hr = SetServerPath(link, storage, serverPath);
      if (FAILED(hr)) return hr;
    }
    *result = storage.Detach();  // IExtendedStorage is an IDispatch
    return S_OK;
  });
}

}  // namespace Global
