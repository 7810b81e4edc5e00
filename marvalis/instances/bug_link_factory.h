// The link factories of defects: CAll2BugLinkFactory (an entity's links to defects) and
// CBug2OthersLinkFactory (a defect's links to other entities) share every body; they differ only
// in the target type they send ("BUG" or "OTHERS"), which each class's owner-bound row names
// (factory_facts.txt).
//
// A link factory belongs to one owner entity, which binds it (BindToOwner) with its type code,
// its key (the owner id is the key's number), its table name and the link. It lists the owner's
// links ("GetLinkValue"), creates one link or several in one "PostLink" request (AddItem),
// deletes links ("DeleteLink") and tells the cached requirements their new link counts.
//
// Its links' data objects are made by the data creator registered for the link type (31, the
// data class CKxBaseLink, entity_data_creators.h), which hands each one bound to its link COM
// object; until the defects register it, Item answers "CKxBaseLink is not available.", and a data
// object that comes without its COM object "CLink is not available.".
//
// Locks: the owner members are written under the factory's lock while binding and read under it
// by Owner and by the list fetch (which the factory part calls holding the lock); AddNewLinkRecord
// reads them without it, as they do not change once the factory is bound. A new link's
// initialisation data are taken under the factory's lock and handed to the link after leaving it
// (an entity's lock is never taken under its factory's).
#pragma once

#include <vector>

#include "framework/base_factory.h"
#include "framework/owner_bound_factory.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"
#include "runtime/values/variant_chain.h"

class CFactoryComPart;
class CFRec;

// What the pair base gives both classes besides the owner-bound part: Owner, FullLinkage, AddItem,
// the requirements' link counts after a deletion and the new links' initialisation.
class CBugLinkFactoryPart {
 public:
  // factory, com: the factory's data part and COM part; links: its owner-bound part (all outlive
  // this part).
  CBugLinkFactoryPart(CBaseFactory& factory, CFactoryComPart& com, KxOwnerBoundFactoryPart& links)
      : factory_(factory), com_(com), links_(links) {}
  CBugLinkFactoryPart(const CBugLinkFactoryPart&) = delete;
  CBugLinkFactoryPart& operator=(const CBugLinkFactoryPart&) = delete;

  // ---- ILinkFactory ----
  // E_POINTER; else the owner entity from the factory of the owner table's kind, through the
  // factory's link; S_OK with a null out when there is no such factory or entity.
  HRESULT get_Owner(IDispatch** owner);
  HRESULT get_FullLinkage(VARIANT_BOOL* value);
  // True only for VARIANT_TRUE (-1); always S_OK.
  HRESULT put_FullLinkage(VARIANT_BOOL value);
  // See bug_link_add_item.cpp.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);

  // With full linkage on and a "REQ" owner (any case), FULL_LINKAGE "Y" after the row's context of
  // the list fetch. The caller holds the factory's lock.
  void AddFullLinkage(CFRec& request) const;
  // Each MORE_INFO record of the reply with a REQID tells the cached requirement of that id (type
  // code 7, event 30) its LINK_COUNT; the first negative answer ends it and is answered.
  HRESULT AfterDeleteItems(const CBstr& record);
  // Hands the new link the pair {owner key text, target type} (the id given is not used).
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);

  // Appends to `request` one record holding the pending attributes and NEW_VALUES, the text of
  // the link record LN_ENTITY_ID, LN_BUG_ID, LN_ENTITY_TYPE (the owner table as held). The ids are
  // swapped (the linked id first) for a "BUG" owner (any case) whose id is smaller than the linked
  // one, so that a link between two defects names the smaller one in LN_BUG_ID.
  void AddNewLinkRecord(LONG linkedId, CFRec& request) const;

  // The row's TARGET_TYPE: "BUG" or "OTHERS".
  CBstr TargetType() const;
  LONG OwnerId() const { return links_.OwnerId(); }
  CBstr OwnerTable() const { return links_.OwnerTable(); }
  bool FullLinkage() const { return fullLinkage_; }

 private:
  // The ids AddItem links, from its item data; `several` tells a list answer from a single link.
  HRESULT CollectIds(const VARIANT& data, std::vector<LONG>& ids, bool& several);
  HRESULT AddToServer(const std::vector<LONG>& ids, bool several, IDispatch** item);

  CBaseFactory& factory_;
  CFactoryComPart& com_;
  KxOwnerBoundFactoryPart& links_;
  bool fullLinkage_ = false;
};

// The pair base over a class's skeleton (instances_rows_root_classes.h), on the class's owner-bound
// row (factory_facts.txt).
template <class TSkeleton>
class CBaseBugLinkFactory : public KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, TSkeleton> {
 public:
  HRESULT BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                      const CRemApiLinkXPtr& link) {
    return this->owner_.BindToOwner(ownerType, ownerKey, ownerVirtual, ownerTable, link);
  }
  void AddNewLinkRecord(LONG linkedId, CFRec& request) const { link_.AddNewLinkRecord(linkedId, request); }
  const CBugLinkFactoryPart& LinkPart() const { return link_; }

  HRESULT get_Owner(IDispatch** owner) override { return link_.get_Owner(owner); }
  HRESULT get_FullLinkage(VARIANT_BOOL* value) override { return link_.get_FullLinkage(value); }
  HRESULT put_FullLinkage(VARIANT_BOOL value) override { return link_.put_FullLinkage(value); }
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return link_.AddItem(itemData, item); }

  HRESULT FetchList(CFactoryFetchContext& context) override {
    return this->owner_.FetchList(context, this->GetFetchLimit(), {},
                                  [this](CFRec& request) { link_.AddFullLinkage(request); });
  }
  HRESULT AfterDeleteItems(const CBstr&, const CBstr&, const CBstr& record) override {
    return link_.AfterDeleteItems(record);
  }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return link_.InitNewItem(entity, link);
  }
  // A link's key is owner-bound, as the link keys itself (defects/link.h): for a VT_I4 id the
  // generic key, "|" and the owner key text (the owner's key with this factory's suffix); other
  // ids keep the generic key. So a link of a fetched list and the same link read alone share their
  // cached object and fields.
  HRESULT IdToKey(const VARIANT& id, CBstr& key) override {
    const HRESULT hr = CBaseFactory::IdToKey(id, key);
    if (FAILED(hr) || Global::CopyVariantChain(id).vt != VT_I4) return hr;
    CBaseFactory::LockGuard lock(*this);
    key += u"|";
    key += this->OwnerKey().id;
    return hr;
  }

 protected:
  CBaseBugLinkFactory() : link_(*this, this->KxImpl(), this->owner_) {}

  CBugLinkFactoryPart link_;
};
