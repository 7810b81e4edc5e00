/*
 * Keeps one process-wide pointer to the asset workers, without owning them.
 */
#include "instances/assets/asset_workers.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace {
constinit std::atomic<IAssetWorkers*> g_workers{nullptr};
}  // namespace

namespace Global {

IAssetWorkers* SetAssetWorkers(IAssetWorkers* workers) { return g_workers.exchange(workers); }

IAssetWorkers* AssetWorkersOrError() {
  IAssetWorkers* workers = g_workers.load();
  // The result is dropped because only the error information matters here; callers see null and
  // return E_NOTIMPL themselves.
  if (!workers) static_cast<void>(MakeError(E_NOTIMPL, u"Asset services are not available.", GUID_NULL, GUID_NULL));
  return workers;
}

}  // namespace Global
