/*
 * Turns each asset operation of a stub data object into one call on the installed asset worker. An
 * operation first snapshots the entity's id text and new flag, then finds the worker, and last
 * passes itself as the part that carries the entity type. SetAssetEntityTypes has to run before
 * the operations for that type to be filled in.
 */
#include "instances/assets/stub_asset_parts.h"

#include "framework/kx_base_field.h"
#include "instances/assets/asset_workers.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"

namespace {

// The entity's id text (VT_BSTR) and new-entity flag, read under its lock.
struct AssetIdentity {
  // The guard ends with the constructor, so key and flag come from the same locked moment and the
  // lock is free again before a worker runs. The variant owns a copy of the text, which outlives
  // the temporary from ToString.
  explicit AssetIdentity(CKxBaseField& entity) {
    CKxBaseField::LockGuard guard(entity);
    const CExtensibleID* id = entity.Ids().ExtensibleId();
    key = _variant_t(id ? id->ToString().GetString() : u"");
    isNew = entity.IsNewFlag();
  }
  _variant_t key;
  bool isNew = false;
};

// A zero-length dependencies column (not a null one): the stubs have none.
struct NoDependenciesColumn {
  CComBSTR text{u""};
};

}  // namespace

void CStubAssetParts::SetAssetEntityTypes(const CBstr& tableName) {
  SetEntityType(tableName);
  // Two bases have a member named entityType, so each assignment must name its base; the bare name
  // would be ambiguous.
  CSupportAssetRepositoryItems::entityType = tableName;
  CSupportAssetRelations::entityType = tableName;
}

// Goes through the virtual get_UserAssetFactory of the first part, which finds the worker itself;
// hence no lookup here, unlike in the other operations.
HRESULT CStubAssetParts::GetUserAssetFactory(IDispatch** factory, IBaseField* owner, const CRemApiLinkXPtr& link) {
  AssetIdentity identity(AssetEntity());
  return get_UserAssetFactory(identity.key, identity.isNew, factory, owner, link);
}

HRESULT CStubAssetParts::GetAssetRepositoryItemFactory(IDispatch** factory, IBaseField*, const CRemApiLinkXPtr& link) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  // The parameter type selects the repository-items base of *this, so the worker reads that part's
  // entityType.
  return workers->GetAssetRepositoryItemFactory(*this, identity.key, identity.isNew, factory, link);
}

HRESULT CStubAssetParts::GetAssetRelationFactory(IDispatch** factory, IBaseField*, const CRemApiLinkXPtr& link) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  return workers->GetAssetRelationFactory(*this, identity.key, identity.isNew, factory, link);
}

HRESULT CStubAssetParts::Download(BSTR condition, LONG filterMask, BSTR* downloadInfo, IBaseField*,
                                  const CRemApiLinkXPtr& link) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  // The null is the results target. The new flag is not passed, as the worker's Download takes
  // none.
  return workers->Download(*this, condition, filterMask, downloadInfo, link, nullptr, identity.key);
}

HRESULT CStubAssetParts::GetUsing(IList** list, IBaseField* owner, const CRemApiLinkXPtr&) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  // A named local, so the text stays allocated until the worker returns.
  NoDependenciesColumn column;
  return workers->GetUsing(*this, column.text, identity.isNew, list, owner, identity.key);
}

HRESULT CStubAssetParts::GetUsedBy(IList** list, IBaseField* owner, const CRemApiLinkXPtr&) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  NoDependenciesColumn column;
  return workers->GetUsedBy(*this, column.text, identity.isNew, list, owner, identity.key);
}

HRESULT CStubAssetParts::ContainsBrokenRelation(VARIANT_BOOL* broken, IBaseField* owner, const CRemApiLinkXPtr& link) {
  AssetIdentity identity(AssetEntity());
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  NoDependenciesColumn column;
  return workers->ContainsBrokenRelation(*this, column.text, identity.isNew, broken, owner, link, identity.key);
}
