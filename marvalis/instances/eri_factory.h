// The factories of entity-related items (asset relations, user assets, asset repository items):
// CBaseERIFactory over the three rows' skeletons. A factory of this kind is made for one owner
// entity, which the asset worker that makes it gives it (InitializeForOwner), and which scopes
// everything it does: its fetch asks for the owner's items only ("GetSimpleKeyEntity" with
// OWNER_ID, FATHER_ID_TYPE and the owner's baseline or version), a new item gets the owner's id
// and table, and adding one needs the right to modify the owner's table (for a user-asset owner,
// the table its UAS_OWNER_TYPE names). The owner context is IBaseERIInternal's
// (KxBaseERIInternalPart, eri_internal_part.h).
//
// The items' data objects are made by the data creator registered for the factory's type code
// (64, 65, 66: CBaseAssetRelation, CBaseUserAsset, CBaseAssetRepositoryItem,
// entity_data_creators.h), which hands each one bound to its entity COM object; until the assets
// register them, Item answers "<data class> is not available.".
//
// Locks: InitializeForOwner and InitNewItem read or write the owner context under the factory's
// lock (the factory's own binding and the new item's initialisation run after leaving it, as an
// entity's lock is never taken under its factory's); AddItem takes it only inside the base's add
// check and inside Item, and runs the permission checks and OnAddingItem without it.
#pragma once

#include "framework/base_factory.h"
#include "instances/eri_internal.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFactoryComPart;

// The members CBaseERIFactory gives the three classes.
class CERIFactoryPart {
 public:
  // factory, com, owner: the factory's data part, COM part and owner context (all outlive this
  // part); dataClass: the name "... is not available." says until the data creator is registered;
  // source: the class id of the factory's errors.
  CERIFactoryPart(CBaseFactory& factory, CFactoryComPart& com, IBaseERIInternal& owner, const WCHAR* dataClass,
                  const CLSID& source)
      : factory_(factory), com_(com), owner_(owner), dataClass_(dataClass), source_(source) {}
  CERIFactoryPart(const CERIFactoryPart&) = delete;
  CERIFactoryPart& operator=(const CERIFactoryPart&) = delete;

  // Under the factory's lock: the owner table, then the owner id (a VT_I4 key's value, else the
  // number of the key's text read as an extensible id, -1 without one). Then the factory's own
  // initialisation with the type code, the key, the flag and the link, whose result it answers
  // (it takes the factory's lock itself, after leaving an old subscription).
  HRESULT InitializeForOwner(LONG typeCode, const VARIANT& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                             const CRemApiLinkXPtr& link);
  // See eri_factory.cpp.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);

  // ---- the factory services the part fills ----
  // "GetSimpleKeyEntity": the filter request with the fetch range of the asset relations (type
  // 64) for all three, TABLE_NAME, OWNER_ID (not for -1), FATHER_ID_TYPE (not for an empty
  // table), then BASELINE_ID or VERSION_NUMBER of a baselined or versioned owner key.
  HRESULT FetchList(CFactoryFetchContext& context);
  // A new data object through the type's registered creator, bound to its COM object.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity);
  // Hands the new item the pair {owner id (VT_I4), owner table (VT_BSTR)}; the id given is not
  // used. The pair is made under the factory's lock and handed over after leaving it.
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);
  // The entity's COM object of an id (VT_NULL: a new one), as IDispatch.
  HRESULT Item(const VARIANT& id, IDispatch** item);

 private:
  // The table whose modify permission an add needs: the owner table, or for a "USER_ASSETS"
  // owner (any case) the UAS_OWNER_TYPE of that user asset, fetched by the owner's table and id.
  HRESULT PermissionTable(LONG ownerId, const CBstr& ownerTable, CBstr& table);
  HRESULT CheckModifyPermission(const CBstr& table);

  CBaseFactory& factory_;
  CFactoryComPart& com_;
  IBaseERIInternal& owner_;
  const WCHAR* dataClass_;
  const CLSID& source_;
};

// The asset level over a row's skeleton (instances_rows_ex_classes.h), which answers
// IBaseERIInternal.
template <class TSkeleton>
class CBaseERIFactory : public TSkeleton {
 public:
  // Called once by the asset worker that makes the factory, right after making it.
  virtual HRESULT InitializeForOwner(LONG typeCode, VARIANT ownerKey, bool ownerVirtual, CBstr ownerTable,
                                     const CRemApiLinkXPtr& link) {
    const HRESULT hr = eri_.InitializeForOwner(typeCode, ownerKey, ownerVirtual, ownerTable, link);
    VariantClear(&ownerKey);
    return hr;
  }

  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return eri_.AddItem(itemData, item); }

  HRESULT FetchList(CFactoryFetchContext& context) override { return eri_.FetchList(context); }
  // "DeleteSimpleKeyEntity" with TABLE_NAME and IDS only.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    return this->DeleteSimpleKeyItems(ids, deletedIds, record);
  }
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override { return eri_.CreateItemData(entity); }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return eri_.InitNewItem(entity, link);
  }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override { return eri_.Item(id, item); }

 protected:
  explicit CBaseERIFactory(const WCHAR* dataClass)
      : eri_(*this, this->KxImpl(), *this, dataClass, TSkeleton::GetObjectCLSID()) {}

  CERIFactoryPart eri_;
};
