/*
 * Keeps the installed getter in one file-local slot, through which both functions work.
 */
#include "metadata/baseline_factory_seam.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// constinit makes the slot ready before dynamic initialisers run, so an early install is not
// overwritten.
constinit CMakerSlot<IBaselineItems, const CRemApiLinkXPtr&> g_baselineFactorySeamSlot(u"The baseline factory is not available.");

}  // namespace

BaselineFactoryGetter SetBaselineFactoryGetter(BaselineFactoryGetter getter) { return g_baselineFactorySeamSlot.Install(getter); }

HRESULT GetBaselineFactory(const CRemApiLinkXPtr& link, IBaselineItems** factory) { return g_baselineFactorySeamSlot.Make(link, factory); }

}  // namespace Global
