/*
 * Exposes the cache worker as a COM object: each method passes its call on to `worker_`, apart
 * from SetFileTime, which only reports E_NOTIMPL. FinalConstruct must succeed before the others
 * are called, since they use `worker_` without a null check; FinalRelease stops the worker and
 * lets go of it.
 */
#include "runtime/cache/cache_mgr.h"

#include "runtime/cache/cache_settings.h"
#include "runtime/cache/cache_worker.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"

CCacheMgr::CCacheMgr() = default;
CCacheMgr::~CCacheMgr() = default;

// Construction is not logged: no record name.
HRESULT CCacheMgr::FinalConstruct() {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!CacheManager::IsEnabled(ModuleClientSettings()))
      return KxMethodError(E_FAIL,
                           u"The cache manager is not enabled: the client configuration needs the section "
                           u"\"Kx-Cache-Manager\" with a non-zero Enable value.");
    auto worker = std::make_shared<CCacheWorker>();
    const HRESULT hr = worker->Start();
    if (FAILED(hr)) {
      // Start can fail partway, so the worker is stopped before the local pointer drops it.
      worker->Stop();
      return KxMethodError(hr, u"The cache manager cannot make its events or start its thread.");
    }
    // Set only after a successful start; after a failed construction FinalRelease finds null and
    // does nothing.
    worker_ = std::move(worker);
    return S_OK;
  });
}

void CCacheMgr::FinalRelease() {
  if (!worker_) return;
  worker_->Stop();
  worker_.reset();
}

HRESULT CCacheMgr::Run() {
  return KxMethod(this, "Run", [&]() -> HRESULT {
    const HRESULT hr = worker_->Run();
    // Only this code gets a message of its own; other results, S_FALSE included, reach the caller
    // unchanged.
    if (hr == E_OUTOFMEMORY) return KxMethodError(hr, u"The cache manager cannot start its thread.");
    return hr;
  });
}

HRESULT CCacheMgr::IsRunning(LONG* pVal) {
  return KxMethod(this, "IsRunning", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = worker_->IsRunning();
    return S_OK;
  });
}

HRESULT CCacheMgr::SetFileTime(BSTR) {
  return KxMethod(this, "SetFileTime", [] { return KxMethodError(E_NOTIMPL, u"SetFileTime is not implemented."); });
}

HRESULT CCacheMgr::SetUpdateRegistry(LONG bAllowUpdate) {
  return KxMethod(this, "SetUpdateRegistry", [&]() -> HRESULT {
    worker_->SetUpdateRegistry(bAllowUpdate);
    return S_OK;
  });
}

HRESULT CCacheMgr::SetCurrentTest(BSTR bsTestPath) {
  return KxMethod(this, "SetCurrentTest", [&]() -> HRESULT {
    // A null BSTR stands for an empty string, so it becomes an empty path.
    worker_->SetCurrentTest(CBstr(bsTestPath ? static_cast<const WCHAR*>(bsTestPath) : u""));
    return S_OK;
  });
}
