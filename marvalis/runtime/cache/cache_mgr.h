// CCacheMgr: the creatable cache manager. One object per process (its class factory is a
// singleton); creating it needs the "Kx-Cache-Manager" section of the client configuration with
// a non-zero Enable value. Run asks its thread for a sweep when one is due.
#pragma once

#include <memory>

#include "kx/com/class_factory.h"
#include "kx/com/error_info.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"
#include "kx/com/object_root.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_cache_mgr.h"

class CCacheWorker;

class CCacheMgr : public IDispatchImpl<ICacheMgr>,
                  public ISupportErrorInfoImpl<&IID_ICacheMgr>,
                  public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CCacheMgr, &CLSID_CacheMgr> {
 public:
  DECLARE_KX_REGISTRY(u"CacheMgr Class", u"ZeZidOde80.CacheMgr.1", u"ZeZidOde80.CacheMgr", u"Free", true)
  DECLARE_CLASSFACTORY_SINGLETON(CCacheMgr)

  // Until the generated class description (KxClass_CacheMgr) provides it.
  struct KxDescription {
    static constexpr const char16_t* kName = u"CacheMgr";
    static const CLSID& Clsid() { return CLSID_CacheMgr; }
    static const IID& DefaultInterface() { return IID_ICacheMgr; }
    static constexpr const char16_t* kProgId = u"ZeZidOde80.CacheMgr.1";
  };

  BEGIN_COM_MAP(CCacheMgr)
    COM_INTERFACE_ENTRY(ICacheMgr)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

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
  std::shared_ptr<CCacheWorker> m_worker;
};
