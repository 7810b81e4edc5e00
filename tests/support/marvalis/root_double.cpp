/*
 * Passes a prepared root to the project data through a replacement maker and takes the project map
 * down again afterwards. The root waits in a file-wide pointer between the two, so one root can be
 * pending at a time.
 */
#include "root_double.h"

#include "connection/project_map_steps.h"
#include "runtime/constants/project_map.h"

namespace kxtest {

namespace {

IProjectCustomization* g_nextRoot = nullptr;

// The reference moves with the pointer, without an AddRef. Clearing the pointer makes a second
// call return null and E_FAIL.
HRESULT HandOutNextRoot(IProjectCustomization** root) {
  *root = g_nextRoot;
  g_nextRoot = nullptr;
  return *root ? S_OK : E_FAIL;
}

}  // namespace

void HandOutRootOnce(IProjectCustomization* root, SeamGuards& seams) {
  g_nextRoot = root;
  seams.Install(&Global::SetCustomizationMaker, &HandOutNextRoot);
}

void ProjectWithRootDouble::Enter(const CBstr& key, IProjectCustomization* root, const CRemApiLinkXPtr& link,
                                  SeamGuards& seams) {
  // Lets Enter be called again: the earlier project and map go first.
  Leave();
  Global::CreateProjectMap();
  entered_ = true;
  HandOutRootOnce(root, seams);
  ASSERT_EQ(Global::EnterProjectMap(key, CBstr(u""), false, &project_), S_OK);
  ASSERT_EQ(project_->GetCustomization(link, &reference_), S_OK);
}

void ProjectWithRootDouble::Leave() {
  if (!entered_) return;
  // Both holds on the project are dropped before its map is destroyed.
  if (reference_) reference_->Release();
  reference_ = nullptr;
  project_ = ProjectDataRef();
  Global::DestroyProjectMap();
  entered_ = false;
  // A root no project took (its entry failed) goes with its reference.
  if (g_nextRoot) g_nextRoot->Release();
  g_nextRoot = nullptr;
}

}  // namespace kxtest
