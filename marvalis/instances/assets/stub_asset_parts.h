// CStubAssetParts: the asset parts of the child and tree stub data objects and their data
// operations. Built after the level templates of the data object (in the order user assets,
// repository items, relations), each part with an empty entity type; memory running out in one
// destroys those built before it, then the levels, and the creator answers E_OUTOFMEMORY. The
// child level of Initialize sets all three to the entity's table name (SetAssetEntityTypes).
// Until then the operations pass the empty type and the worker answers.
//
// Each operation takes the text of the entity's extensible id as a VT_BSTR VARIANT (an empty text
// while the entity has none) and its new-entity flag, both read under the data object's lock, and
// calls the installed asset worker with the arguments in the worker's order, outside the lock; its
// HRESULT is the answer, E_NOTIMPL "Asset services are not available." without a worker. Every
// operation takes the owner (the COM entity's main dual interface) and the COM entity's server
// link, and passes those its worker takes. Nothing is checked here: null outputs are the worker's.
#pragma once

#include "instances/assets/asset_parts.h"

class CKxBaseField;

class CStubAssetParts : public CSupportAssets, public CSupportAssetRepositoryItems, public CSupportAssetRelations {
 public:
  // The entity type of the three parts: SetEntityType for the first, assignment for the others.
  void SetAssetEntityTypes(const CBstr& tableName);

  virtual HRESULT GetUserAssetFactory(IDispatch** factory, IBaseField* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT GetAssetRepositoryItemFactory(IDispatch** factory, IBaseField* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT GetAssetRelationFactory(IDispatch** factory, IBaseField* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT Download(BSTR condition, LONG filterMask, BSTR* downloadInfo, IBaseField* owner,
                           const CRemApiLinkXPtr& link);
  // GetUsing, GetUsedBy and ContainsBrokenRelation pass a zero-length dependencies column.
  virtual HRESULT GetUsing(IList** list, IBaseField* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT GetUsedBy(IList** list, IBaseField* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT ContainsBrokenRelation(VARIANT_BOOL* broken, IBaseField* owner, const CRemApiLinkXPtr& link);

 protected:
  CStubAssetParts() = default;
  ~CStubAssetParts() override = default;

  // The data object the operations describe: the stub data class itself (`return *this;`).
  virtual CKxBaseField& AssetEntity() = 0;
};
