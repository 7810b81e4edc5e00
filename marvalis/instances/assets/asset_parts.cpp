/*
 * Reports the building and destruction of the three asset parts to an optional process-wide hook,
 * and passes the user-asset request on to the installed workers.
 */
#include "instances/assets/asset_parts.h"

#include <atomic>

#include "instances/assets/asset_workers.h"

namespace {

constinit std::atomic<AssetPartHook> g_partHook{nullptr};

void Tell(AssetPart part, AssetPartEvent event) {
  // Loaded once into a local, so a hook removed by another thread between test and call cannot
  // become a null call.
  if (AssetPartHook hook = g_partHook.load()) hook(part, event);
}

}  // namespace

namespace Global {

AssetPartHook SetAssetPartHook(AssetPartHook hook) { return g_partHook.exchange(hook); }

}  // namespace Global

// If the hook throws here, the object never counts as built: its destructor does not run, and no
// kDestroyed follows for this part.
CSupportAssets::CSupportAssets() { Tell(AssetPart::kAssets, AssetPartEvent::kBuilt); }
CSupportAssets::CSupportAssets(const CBstr& entityType) : entityType_(entityType) {
  Tell(AssetPart::kAssets, AssetPartEvent::kBuilt);
}
CSupportAssets::~CSupportAssets() { Tell(AssetPart::kAssets, AssetPartEvent::kDestroyed); }

CSupportAssetRepositoryItems::CSupportAssetRepositoryItems() {
  Tell(AssetPart::kRepositoryItems, AssetPartEvent::kBuilt);
}
CSupportAssetRepositoryItems::~CSupportAssetRepositoryItems() {
  Tell(AssetPart::kRepositoryItems, AssetPartEvent::kDestroyed);
}

CSupportAssetRelations::CSupportAssetRelations() { Tell(AssetPart::kRelations, AssetPartEvent::kBuilt); }
CSupportAssetRelations::~CSupportAssetRelations() { Tell(AssetPart::kRelations, AssetPartEvent::kDestroyed); }

HRESULT CSupportAssets::get_UserAssetFactory(const VARIANT& entityKey, bool isNew, IDispatch** factory,
                                             IBaseField* owner, const CRemApiLinkXPtr& link) {
  // Looked up on each call, so workers installed after the part was built are still found.
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  return workers->GetUserAssetFactory(*this, entityKey, isNew, factory, owner, link);
}
