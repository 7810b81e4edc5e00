// CContainsSupportAssetRelations: the asset-relation part of a folder factory, which asks whether
// the folders of given ids contain entities that other entities use. It holds the container and
// the contained asset type, empty when built; the tree stub factory sets both to its table name
// before each question. A factory is called from any thread: the types are read and written under
// the part's own lock, and the worker is handed a copy taken under it.
#pragma once

#include <mutex>

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

class CContainsSupportAssetRelations {
 public:
  CContainsSupportAssetRelations() = default;
  CContainsSupportAssetRelations(const CContainsSupportAssetRelations& other);
  CContainsSupportAssetRelations& operator=(const CContainsSupportAssetRelations&) = delete;

  void SetAssetTypes(const CBstr& containerType, const CBstr& containedType);
  CBstr ContainerType() const;
  CBstr ContainedType() const;

  // The question of the tree stub factory of `tableName`: both asset types set to the table name,
  // then the installed worker with (a copy of) this part, the ids, the result slot and the link;
  // its HRESULT is the answer, E_NOTIMPL "Asset services are not available." without one.
  HRESULT ContainsUsedByOfTable(const CBstr& tableName, const VARIANT& ids, VARIANT_BOOL* result,
                                const CRemApiLinkXPtr& link);

 private:
  mutable std::mutex mutex_;
  CBstr containerType_;
  CBstr containedType_;
};
