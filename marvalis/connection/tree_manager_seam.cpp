/*
 * Lets callers reach the test-plan tree manager through a process-wide slot: SetTreeManagerMaker
 * fills it, and GetTreeManager hands the link to the installed maker.
 */
#include "connection/tree_manager_seam.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<ITestPlanTreeSeam, const CRemApiLinkXPtr&> g_treeManagerSeamSlot(u"The test-plan tree manager is not available.");

}  // namespace

TreeManagerMaker SetTreeManagerMaker(TreeManagerMaker maker) { return g_treeManagerSeamSlot.Install(maker); }

HRESULT GetTreeManager(const CRemApiLinkXPtr& link, ITestPlanTreeSeam** manager) { return g_treeManagerSeamSlot.Make(link, manager); }

}  // namespace Global
