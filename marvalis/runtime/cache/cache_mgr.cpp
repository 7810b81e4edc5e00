#include "runtime/cache/cache_mgr.h"

#include "runtime/cache/cache_settings.h"
#include "runtime/cache/cache_worker.h"
#include "runtime/constants/module_values.h"

namespace {

constexpr WCHAR kSource[] = u"ZeZidOde80.CacheMgr.1";

}  // namespace

CCacheMgr::CCacheMgr() = default;
CCacheMgr::~CCacheMgr() = default;

HRESULT CCacheMgr::FinalConstruct() {
  return KxComBoundary(IID_ICacheMgr, kSource, [&]() -> HRESULT {
    if (!CacheManager::IsEnabled(ModuleClientSettings()))
      return KxErrorAtBoundary(E_FAIL,
                               u"The cache manager is not enabled: the client configuration needs the section "
                               u"\"Kx-Cache-Manager\" with a non-zero Enable value.",
                               kSource, IID_ICacheMgr);
    auto worker = std::make_shared<CCacheWorker>();
    const HRESULT hr = worker->Start();
    if (FAILED(hr)) {
      worker->Stop();
      return KxErrorAtBoundary(hr, u"The cache manager cannot make its events or start its thread.", kSource,
                               IID_ICacheMgr);
    }
    m_worker = std::move(worker);
    return S_OK;
  });
}

void CCacheMgr::FinalRelease() {
  if (!m_worker) return;
  m_worker->Stop();
  m_worker.reset();
}

HRESULT CCacheMgr::Run() {
  return KxComBoundary(IID_ICacheMgr, kSource, [&]() -> HRESULT {
    const HRESULT hr = m_worker->Run();
    if (hr == E_OUTOFMEMORY)
      return KxErrorAtBoundary(hr, u"The cache manager cannot start its thread.", kSource, IID_ICacheMgr);
    return hr;
  });
}

HRESULT CCacheMgr::IsRunning(LONG* pVal) {
  return KxComBoundary(IID_ICacheMgr, kSource, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = m_worker->IsRunning();
    return S_OK;
  });
}

HRESULT CCacheMgr::SetFileTime(BSTR) {
  return KxErrorAtBoundary(E_NOTIMPL, u"SetFileTime is not implemented.", kSource, IID_ICacheMgr);
}

HRESULT CCacheMgr::SetUpdateRegistry(LONG bAllowUpdate) {
  return KxComBoundary(IID_ICacheMgr, kSource, [&]() -> HRESULT {
    m_worker->SetUpdateRegistry(bAllowUpdate);
    return S_OK;
  });
}

HRESULT CCacheMgr::SetCurrentTest(BSTR bsTestPath) {
  return KxComBoundary(IID_ICacheMgr, kSource, [&]() -> HRESULT {
    m_worker->SetCurrentTest(CBstr(bsTestPath ? static_cast<const WCHAR*>(bsTestPath) : u""));
    return S_OK;
  });
}
