/*
 * Keeps a pair of asset types under a mutex and puts the used-by question about them to the
 * installed worker.
 */
#include "instances/assets/contains_asset_relations.h"

#include "instances/assets/asset_workers.h"

// The new object gets its own mutex, as a mutex cannot be copied. The types are assigned in the
// body, since an initializer list would read them before the source's lock is taken.
CContainsSupportAssetRelations::CContainsSupportAssetRelations(const CContainsSupportAssetRelations& other) {
  std::lock_guard<std::mutex> lock(other.mutex_);
  containerType_ = other.containerType_;
  containedType_ = other.containedType_;
}

void CContainsSupportAssetRelations::SetAssetTypes(const CBstr& containerType, const CBstr& containedType) {
  std::lock_guard<std::mutex> lock(mutex_);
  containerType_ = containerType;
  containedType_ = containedType;
}

CBstr CContainsSupportAssetRelations::ContainerType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return containerType_;
}

CBstr CContainsSupportAssetRelations::ContainedType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return containedType_;
}

HRESULT CContainsSupportAssetRelations::ContainsUsedByOfTable(const CBstr& tableName, const VARIANT& ids,
                                                              VARIANT_BOOL* result, const CRemApiLinkXPtr& link) {
  SetAssetTypes(tableName, tableName);
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  // A local copy, so the worker can read the types while another thread sets new ones on this
  // part.
  CContainsSupportAssetRelations call(*this);
  return workers->ContainsUsedBy(call, ids, result, link);
}
