// CCacheMgr: the creatable cache manager. One object per process (its class factory is a
// singleton); creating it needs the "Kx-Cache-Manager" section of the client configuration with
// a non-zero Enable value. Run asks its thread for a sweep when one is due.
#pragma once

#include <memory>

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_cache_mgr.h"

class CCacheWorker;

// No ISupportErrorInfo part: a client finds no error-information support on the manager.
class CCacheMgr : public IDispatchImpl<ICacheMgr>,
                  public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CCacheMgr> {
  KX_COCLASS(CCacheMgr, CacheMgr)

  CCacheMgr();
  ~CCacheMgr();

  // E_FAIL when the configuration does not enable the manager; E_OUTOFMEMORY when its events or
  // thread cannot be made.
  HRESULT FinalConstruct();
  // Stops the thread cooperatively (waiting at most 10 s) before the object goes.
  void FinalRelease();

  // S_OK when a sweep was requested, S_FALSE when none is due or one is under way.
  HRESULT Run() override;
  HRESULT IsRunning(LONG* pVal) override;
  HRESULT SetFileTime(BSTR bsFilePath) override;  // E_NOTIMPL
  HRESULT SetUpdateRegistry(LONG bAllowUpdate) override;
  HRESULT SetCurrentTest(BSTR bsTestPath) override;

 private:
  std::shared_ptr<CCacheWorker> worker_;
};
