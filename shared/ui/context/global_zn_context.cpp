/*
 * Keeps one counted reference behind a mutex and hands out further counted references, so a
 * context a caller has obtained stays alive even if another thread replaces it meanwhile.
 */
#include "ui/context/global_zn_context.h"

#include <mutex>

#include "kx/debugout.h"

namespace {

struct ContextSlot {
  std::mutex lock;
  CComPtr<ISealedGlobalZnContext> context;
};

ContextSlot& Slot() {
  // Never deleted, so calls made during static destruction still find a working lock.
  static auto* slot = new ContextSlot;
  return *slot;
}

}  // namespace

CComPtr<ISealedGlobalZnContext> GetGlobalZnContext() {
  CComPtr<ISealedGlobalZnContext> context;
  {
    ContextSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    context = slot.context;
  }
  if (!context) OutputDebugStringW(u"Warning: global Zn context is not initialized!");
  return context;
}

void SetGlobalZnContext(ISealedGlobalZnContext* context) {
  CComPtr<ISealedGlobalZnContext> replaced(context);
  {
    ContextSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    std::swap(slot.context, replaced);
  }
  // The reference before is released outside the lock: its object may call back.
}
