/*
 * Holds one process-wide function pointer that makes a COM object over a test's data object and
 * link. A request loads the pointer once, so its null check and its call use the same maker even
 * if another thread swaps it meanwhile.
 */
#include "testplan/business_process_maker.h"

#include <atomic>

namespace {

constinit std::atomic<Global::BusinessProcessObjectMaker> g_maker{nullptr};

}  // namespace

namespace Global {

BusinessProcessObjectMaker SetBusinessProcessObjectMaker(BusinessProcessObjectMaker maker) {
  return g_maker.exchange(maker);
}

HRESULT MakeBusinessProcessObject(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data, REFIID iid,
                                  void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const BusinessProcessObjectMaker maker = g_maker.load();
  if (!maker) return E_NOINTERFACE;
  return maker(link, data, iid, object);
}

}  // namespace Global
