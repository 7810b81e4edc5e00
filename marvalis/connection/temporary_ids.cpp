/*
 * Keeps one process-wide reset function in an atomic pointer. ResetTemporaryItemIds loads it once
 * into a local, so a removal between the test and the call cannot make it call null.
 */
#include "connection/temporary_ids.h"

#include <atomic>

namespace Global {

namespace {

std::atomic<TemporaryItemIdReset> g_reset{nullptr};

}  // namespace

TemporaryItemIdReset SetTemporaryItemIdReset(TemporaryItemIdReset reset) { return g_reset.exchange(reset); }

void ResetTemporaryItemIds() {
  if (TemporaryItemIdReset reset = g_reset.load()) reset();
}

}  // namespace Global
