#include "instances/assets/asset_parts.h"

#include "instances/assets/asset_workers.h"

HRESULT CSupportAssets::get_UserAssetFactory(const VARIANT& entityKey, bool isNew, IDispatch** factory,
                                             IBaseField* owner, const CRemApiLinkXPtr& link) {
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  return workers->GetUserAssetFactory(*this, entityKey, isNew, factory, owner, link);
}
