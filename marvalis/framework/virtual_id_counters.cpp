/*
 * Hands out descending negative ids per type code from one mutex-guarded map.
 */
#include "framework/virtual_id_counters.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/text.h"
#include "runtime/errors/gen_exception.h"

namespace {
constexpr LONG kFirstVirtualId = -10;
}  // namespace

LONG CVirtualIdCounters::Next(LONG typeCode) {
  std::lock_guard<std::mutex> guard(lock_);
  int64_t& next = next_.try_emplace(typeCode, kFirstVirtualId).first->second;
  // The 64-bit counter rests at -2147483649 once -2147483648 is handed out, so later calls for the
  // type keep throwing.
  if (next < KX_LONG_MIN) throw CGenException(KxOLE_INTERNAL, u"No temporary id is left for the entity type.");
  return static_cast<LONG>(next--);
}

namespace Global {
CVirtualIdCounters& VirtualIdCounters() {
  static CVirtualIdCounters counters;
  return counters;
}
}  // namespace Global
