// The public flag of the favorites' factories (CFavoriteFolderFactory, CFavoriteFactory): whether
// the favorite folder they were made for is public (its FF_IS_PUBLIC), which the favorites consult
// when they check the user's right to add items. The folder's child-factory creator stores it once
// the factory is initialised (folder_child_factory.h); a factory the connection makes has it clear.
// A C++ hook, found on the factory object by dynamic_cast; no interface of the type library.
#pragma once

#include <atomic>

#include "kx/types.h"

class KxFavoritesPublicFlag {
 public:
  virtual ~KxFavoritesPublicFlag() = default;
  VARIANT_BOOL PublicFlag() const { return public_.load() ? VARIANT_TRUE : VARIANT_FALSE; }
  void SetPublicFlag(VARIANT_BOOL value) { public_.store(value != VARIANT_FALSE); }

 private:
  std::atomic<bool> public_{false};
};
