// ProjectDataRef: the counted reference to a project's shared data. Factories, lists and entities
// keep and drop their copies on any thread, so every reference to one project data shares a holder
// whose count is interlocked; the last release deletes the project data. The map's own entry is
// such a holder; MakeProjectDataRef makes the first one.
//
// Only the holder is shared safely: one ProjectDataRef object is still used by one thread at a
// time (the map's entries change only under ProjectMapStructure_CS).
#pragma once

#include <atomic>

#include "runtime/com/ref_ptr.h"

class CProjectData;

typedef RefPtr<CProjectData> ProjectDataRef;

// The interlocked holder. Never build a ProjectDataRef from a raw CProjectData pointer: that makes
// a second, plain owner.
class CProjectDataHolder final : public RefPtr<CProjectData>::Ref {
 public:
  explicit CProjectDataHolder(CProjectData* data) : Ref(data) {}

  LONG Release() override {
    const LONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  Ref* AddRef() override {
    count_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // The project data is never handed away from its holders.
  CProjectData* Detach() override { return nullptr; }
  LONG RefCount() override { return count_.load(std::memory_order_acquire); }
  ~CProjectDataHolder() override;

 private:
  std::atomic<LONG> count_{1};
};

// The first reference to a new project data (count 1); it owns the object from now on.
ProjectDataRef MakeProjectDataRef(CProjectData* data);
