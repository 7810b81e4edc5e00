// The asset parts of an asset entity's data object: each holds the entity type (the entity's table
// name) that its asset worker needs, empty when built and until the entity sets it.
//   CSupportAssets                 the user assets of the entity (get_UserAssetFactory)
//   CSupportAssetRepositoryItems   its asset repository items
//   CSupportAssetRelations         its relations to other assets, their lists and its download
// The workers are reached through the installed IAssetWorkers (asset_workers.h).
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

class CSupportAssets {
 public:
  CSupportAssets() = default;
  explicit CSupportAssets(const CBstr& entityType) : entityType_(entityType) {}
  virtual ~CSupportAssets() = default;

  void SetEntityType(const CBstr& entityType) { entityType_ = entityType; }
  const CBstr& EntityType() const { return entityType_; }

  // The user-asset factory of the entity (entityKey: its id text as VT_BSTR; isNew: its
  // new-entity flag), bound to owner: the installed worker's answer, E_NOTIMPL without one.
  virtual HRESULT get_UserAssetFactory(const VARIANT& entityKey, bool isNew, IDispatch** factory, IBaseField* owner,
                                       const CRemApiLinkXPtr& link);

 private:
  CBstr entityType_;
};

class CSupportAssetRepositoryItems {
 public:
  // The entity type, set by plain assignment.
  CBstr entityType;
};

class CSupportAssetRelations {
 public:
  // The entity type, set by plain assignment.
  CBstr entityType;
};
