/*
 * Two independent slots hold the installed getters, one for releases and one for cycles; the Get
 * functions pass the link and the output on to their slot.
 */
#include "metadata/release_factories_seam.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// constinit rules out dynamic initialisation, so a getter installed by another file's static
// initialiser is not overwritten later.
constinit CMakerSlot<IReleaseFactoryInternal, const CRemApiLinkXPtr&> g_releases(
    u"The release factory is not available.");
constinit CMakerSlot<ICycleFactoryInternal, const CRemApiLinkXPtr&> g_cycles(u"The cycle factory is not available.");

}  // namespace

ReleaseFactoryGetter SetReleaseFactoryGetter(ReleaseFactoryGetter getter) { return g_releases.Install(getter); }
CycleFactoryGetter SetCycleFactoryGetter(CycleFactoryGetter getter) { return g_cycles.Install(getter); }

HRESULT GetReleaseFactory(const CRemApiLinkXPtr& link, IReleaseFactoryInternal** factory) {
  return g_releases.Make(link, factory);
}

HRESULT GetCycleFactory(const CRemApiLinkXPtr& link, ICycleFactoryInternal** factory) {
  return g_cycles.Make(link, factory);
}

}  // namespace Global
