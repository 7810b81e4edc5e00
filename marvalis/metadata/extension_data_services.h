// Two services the extension service provider hands out, each bound to a copy of the provider's
// link:
// - CCacheManager (coclass CacheManager): the project's data cache. Its CacheKey is the serial
//   number of the link's shared context, the connection's identity that the list cache uses too,
//   so every link copy of one connection has the same key and two connections differ.
// - CDataServiceProvider (coclass DataServiceProvider): entities by type and id through the
//   link's factories, table names of type codes, and ids of entity keys.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/base_service_provider.h"
#include "metadata_extension_services.h"

class CCacheManager : public KxSupportErrorInfoOf<CCacheManager>,
                      public IDispatchImpl<ICacheManager>,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public CBaseServiceProvider {
  KX_COCLASS(CCacheManager, CacheManager)

  // 1021 without a link context.
  HRESULT get_CacheKey(LONG* key) override;
  // The entry (taken out of the cache); S_FALSE and an empty text when there is none.
  HRESULT get_CachedData(BSTR type, BSTR id, BSTR* data) override;
  HRESULT put_CachedData(BSTR type, BSTR id, BSTR data) override;
  HRESULT RemoveCachedData(BSTR type, BSTR id) override;
};

class CDataServiceProvider : public KxSupportErrorInfoOf<CDataServiceProvider>,
                             public IDispatchImpl<IDataServiceProvider>,
                             public CComObjectRootEx<CComMultiThreadModel>,
                             public CBaseServiceProvider {
  KX_COCLASS(CDataServiceProvider, DataServiceProvider)

  HRESULT ItemByTypeAndId(LONG typeCode, LONG id, IDispatch** item) override;
  HRESULT ItemByTableNameAndId(BSTR tableName, LONG id, IDispatch** item) override;
  HRESULT ConvertObjectTypeToName(LONG typeCode, BSTR* name) override;
  HRESULT GetIDFromEntityKey(VARIANT key, LONG* id) override;
};

namespace Global {

// New services bound to a copy of the link, one reference for the caller.
HRESULT CreateCacheManager(const CRemApiLinkXPtr& link, ICacheManager** service);
HRESULT CreateDataServiceProvider(const CRemApiLinkXPtr& link, IDataServiceProvider** service);

}  // namespace Global
