// The adding flag of a factory for the length of an AddItem: entities the factory makes while it is
// set are initialised as new ones, made by AddItem. The scope saves the flag on entry, sets it, and
// puts the saved value back on every way out, each step under the factory's lock: an AddItem that
// an OnAddingItem handler runs inside another one leaves the flag set for the outer call, and the
// outer call leaves it as it found it.
#pragma once

#include "framework/base_factory.h"

class CFactoryAddingScope {
 public:
  explicit CFactoryAddingScope(CBaseFactory& factory) : factory_(factory) {
    CBaseFactory::LockGuard lock(factory_);
    saved_ = factory_.Adding();
    factory_.SetAdding(true);
  }
  ~CFactoryAddingScope() {
    CBaseFactory::LockGuard lock(factory_);
    factory_.SetAdding(saved_);
  }
  CFactoryAddingScope(const CFactoryAddingScope&) = delete;
  CFactoryAddingScope& operator=(const CFactoryAddingScope&) = delete;

 private:
  CBaseFactory& factory_;
  bool saved_ = false;
};
