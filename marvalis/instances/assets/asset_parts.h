// The asset parts of an asset entity's data object: each holds the entity type (the entity's table
// name) that its asset worker needs, empty when built and until the entity sets it.
//   CSupportAssets                 the user assets of the entity (get_UserAssetFactory)
//   CSupportAssetRepositoryItems   its asset repository items
//   CSupportAssetRelations         its relations to other assets, their lists and its download
// The workers are reached through the installed IAssetWorkers (asset_workers.h).
//
// Test seam: an installed AssetPartHook is told as each part is built and destroyed; one that
// throws std::bad_alloc while a part is built stands for memory running out there. None is
// installed outside tests.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

enum class AssetPart { kAssets, kRepositoryItems, kRelations };
enum class AssetPartEvent { kBuilt, kDestroyed };
// Must not throw when told of a destruction.
using AssetPartHook = void (*)(AssetPart part, AssetPartEvent event);

namespace Global {
// Installs the hook (null removes it) and returns the one installed before.
AssetPartHook SetAssetPartHook(AssetPartHook hook);
}  // namespace Global

class CSupportAssets {
 public:
  CSupportAssets();
  explicit CSupportAssets(const CBstr& entityType);
  virtual ~CSupportAssets();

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
  CSupportAssetRepositoryItems();
  ~CSupportAssetRepositoryItems();

  // The entity type, set by plain assignment.
  CBstr entityType;
};

class CSupportAssetRelations {
 public:
  CSupportAssetRelations();
  ~CSupportAssetRelations();

  // The entity type, set by plain assignment.
  CBstr entityType;
};
