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
#include "framework/owner_bound_factory.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFactoryComPart;

// What CBaseERIFactory gives the three classes besides the owner-bound part: AddItem with the
// owner's permission check and the new items' owner pair.
class CERIFactoryPart {
 public:
  // factory, com: the factory's data part and COM part; items: its owner-bound part (all outlive
  // this part).
  CERIFactoryPart(CBaseFactory& factory, CFactoryComPart& com, KxOwnerBoundFactoryPart& items)
      : factory_(factory), com_(com), items_(items) {}
  CERIFactoryPart(const CERIFactoryPart&) = delete;
  CERIFactoryPart& operator=(const CERIFactoryPart&) = delete;

  // See eri_factory.cpp.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);
  // Hands the new item the pair {owner id (VT_I4), owner table (VT_BSTR)}; the id given is not
  // used. The pair is made under the factory's lock and handed over after leaving it.
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);

 private:
  // The table whose modify permission an add needs: the owner table, or for a "USER_ASSETS"
  // owner (any case) the UAS_OWNER_TYPE of that user asset, fetched by the owner's table and id.
  HRESULT PermissionTable(LONG ownerId, const CBstr& ownerTable, CBstr& table);
  HRESULT CheckModifyPermission(const CBstr& table);

  CBaseFactory& factory_;
  CFactoryComPart& com_;
  KxOwnerBoundFactoryPart& items_;
};

// The asset level over a row's skeleton (instances_rows_ex_classes.h), on the class's owner-bound
// row (factory_facts.txt); IBaseERIInternal (eri_internal_part.h) reads and writes the owner of
// its owner-bound part.
template <class TSkeleton>
class CBaseERIFactory : public KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, TSkeleton> {
 public:
  // Called once by the asset worker that makes the factory, right after making it: the owner
  // table and id, then the factory's own binding, whose result it answers.
  virtual HRESULT InitializeForOwner(LONG typeCode, VARIANT ownerKey, bool ownerVirtual, CBstr ownerTable,
                                     const CRemApiLinkXPtr& link) {
    const HRESULT hr = this->owner_.BindToOwner(typeCode, ownerKey, ownerVirtual, ownerTable, link);
    VariantClear(&ownerKey);
    return hr;
  }

  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return eri_.AddItem(itemData, item); }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return eri_.InitNewItem(entity, link);
  }

 protected:
  CBaseERIFactory() : eri_(*this, this->KxImpl(), this->owner_) {}

  CERIFactoryPart eri_;
};
