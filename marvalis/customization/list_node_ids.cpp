#include "customization/list_node_ids.h"

#include "kx/sync.h"

namespace Global {

namespace {

LONG volatile g_lastId = 0;
LONG volatile g_heldIds = 0;

}  // namespace

LONG NewListNodeId() {
  // Counted as held before it is taken, so a reset running meanwhile sees it.
  InterlockedIncrement(&g_heldIds);
  return InterlockedDecrement(&g_lastId);
}

void ReleaseListNodeId() { InterlockedDecrement(&g_heldIds); }

void ResetListNodeIds() {
  for (;;) {
    const LONG last = InterlockedCompareExchange(&g_lastId, 0, 0);
    if (InterlockedCompareExchange(&g_heldIds, 0, 0) != 0) return;
    // Fails when an id was taken since the look: then it is held, and the next look says so.
    if (InterlockedCompareExchange(&g_lastId, 0, last) == last) return;
  }
}

}  // namespace Global
