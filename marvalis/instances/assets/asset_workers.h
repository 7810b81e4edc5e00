// The asset workers as the stub entities and the tree stub factory reach them: the libraries
// subsystem builds them (user-asset, repository-item and relation factories, the download of an
// asset with its related assets, the relation lists, the broken-relation check and the folders'
// used-by question) and installs them once, like the runtime's makers. Until then every asset
// service of a stub answers E_NOTIMPL "Asset services are not available.".
//
// The entity key is the text of the entity's extensible id as a VT_BSTR VARIANT, isNew the data
// object's new-entity flag, owner the entity COM object's main dual interface and link its server
// link. Each part carries the entity type the worker needs. A worker checks its arguments itself
// (null outputs, a missing entity type, bad ids): its HRESULT and error information reach the
// caller unchanged.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
class CSupportAssets;
class CSupportAssetRepositoryItems;
class CSupportAssetRelations;
class CContainsSupportAssetRelations;

class IAssetWorkers {
 public:
  // CSupportAssets::get_UserAssetFactory.
  virtual HRESULT GetUserAssetFactory(CSupportAssets& part, const VARIANT& entityKey, bool isNew, IDispatch** factory,
                                      IBaseField* owner, const CRemApiLinkXPtr& link) = 0;
  // CAssetSupport::GetAssetRepositoryItemFactory.
  virtual HRESULT GetAssetRepositoryItemFactory(CSupportAssetRepositoryItems& part, const VARIANT& entityKey,
                                                bool isNew, IDispatch** factory, const CRemApiLinkXPtr& link) = 0;
  // CAssetSupport::GetAssetRelationFactory.
  virtual HRESULT GetAssetRelationFactory(CSupportAssetRelations& part, const VARIANT& entityKey, bool isNew,
                                          IDispatch** factory, const CRemApiLinkXPtr& link) = 0;
  // CAssetSupport::Download: the arguments of ISupportAssetRelations.Download; target is the
  // results target of the fetch, none (null) from the stubs.
  virtual HRESULT Download(CSupportAssetRelations& part, BSTR condition, LONG filterMask, BSTR* downloadInfo,
                           const CRemApiLinkXPtr& link, void* target, const VARIANT& entityKey) = 0;
  // CAssetSupport::GetUsing and GetUsedBy; dependenciesColumn is the entity's dependencies field
  // (the stubs have none: an empty text).
  virtual HRESULT GetUsing(CSupportAssetRelations& part, const BSTR dependenciesColumn, bool isNew, IList** list,
                           IBaseField* owner, const VARIANT& entityKey) = 0;
  virtual HRESULT GetUsedBy(CSupportAssetRelations& part, const BSTR dependenciesColumn, bool isNew, IList** list,
                            IBaseField* owner, const VARIANT& entityKey) = 0;
  // CAssetSupport::ContainsBrokenRelation.
  virtual HRESULT ContainsBrokenRelation(CSupportAssetRelations& part, const BSTR dependenciesColumn, bool isNew,
                                         VARIANT_BOOL* broken, IBaseField* owner, const CRemApiLinkXPtr& link,
                                         const VARIANT& entityKey) = 0;
  // CContainsSupportAssetRelations::ContainsUsedBy: ids is one folder id or an array of them.
  virtual HRESULT ContainsUsedBy(CContainsSupportAssetRelations& part, const VARIANT& ids, VARIANT_BOOL* result,
                                 const CRemApiLinkXPtr& link) = 0;

 protected:
  ~IAssetWorkers() = default;
};

namespace Global {

// Installs the workers (null removes them) and returns those installed before. The workers must
// stay valid while installed and while a call that found them runs.
IAssetWorkers* SetAssetWorkers(IAssetWorkers* workers);
// The installed workers, or null after setting E_NOTIMPL "Asset services are not available." as
// the thread's error information (the caller then answers E_NOTIMPL).
IAssetWorkers* AssetWorkersOrError();

}  // namespace Global
