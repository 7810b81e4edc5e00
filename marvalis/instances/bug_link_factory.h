// The link factories of defects: CAll2BugLinkFactory (an entity's links to defects) and
// CBug2OthersLinkFactory (a defect's links to other entities) share every body; they differ only
// in the target type they send ("BUG" or "OTHERS"), which each class gives its pair base.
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
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFactoryComPart;
class CFRec;

// The members and bodies the pair base gives both classes.
class CBugLinkFactoryPart {
 public:
  // factory, com: the factory's data part and COM part (the factory outlives this part);
  // targetType: "BUG" or "OTHERS".
  CBugLinkFactoryPart(CBaseFactory& factory, CFactoryComPart& com, const WCHAR* targetType)
      : factory_(factory), com_(com), targetType_(targetType) {}
  CBugLinkFactoryPart(const CBugLinkFactoryPart&) = delete;
  CBugLinkFactoryPart& operator=(const CBugLinkFactoryPart&) = delete;

  // Under the factory's lock: the owner id (a VT_I4 key's value, else the number of the key's
  // text read as an extensible id, -1 without one) and the owner table. Then the factory's own
  // initialisation with the type code, the key, the flag and the link, whose result it answers
  // (it takes the factory's lock itself, after leaving its old subscription).
  HRESULT BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                      const CRemApiLinkXPtr& link);

  // ---- ILinkFactory ----
  // E_POINTER; else the owner entity from the factory of the owner table's kind, through the
  // factory's link; S_OK with a null out when there is no such factory or entity.
  HRESULT get_Owner(IDispatch** owner);
  HRESULT get_FullLinkage(VARIANT_BOOL* value);
  // True only for VARIANT_TRUE (-1); always S_OK.
  HRESULT put_FullLinkage(VARIANT_BOOL value);
  // See bug_link_add_item.cpp.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);

  // ---- the factory services the pair fills ----
  // "GetLinkValue": the filter request with the defects' fetch range, then SOURCE_ID, SOURCE_TYPE,
  // TARGET_TYPE and, with full linkage on and a "REQ" owner (any case), FULL_LINKAGE "Y".
  HRESULT FetchList(CFactoryFetchContext& context);
  // "DeleteLink" with IDS; the reply's IDS are the deleted ids, `record` the reply.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record);
  // Each MORE_INFO record of the reply with a REQID tells the cached requirement of that id (type
  // code 7, event 30) its LINK_COUNT; the first negative answer ends it and is answered.
  HRESULT AfterDeleteItems(const CBstr& record);
  // A new link data object through the link type's registered creator, bound to its COM object.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity);
  // Hands the new link the pair {owner key text, target type} (the id given is not used).
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);
  // The link's COM object of an id (VT_NULL: a new one), as IDispatch.
  HRESULT Item(const VARIANT& id, IDispatch** item);

  // Appends to `request` one record holding the pending attributes and NEW_VALUES, the text of
  // the link record LN_ENTITY_ID, LN_BUG_ID, LN_ENTITY_TYPE (the owner table as held). The ids are
  // swapped (the linked id first) for a "BUG" owner (any case) whose id is smaller than the linked
  // one, so that a link between two defects names the smaller one in LN_BUG_ID.
  void AddNewLinkRecord(LONG linkedId, CFRec& request) const;

  const CBstr& TargetType() const { return targetType_; }
  LONG OwnerId() const { return ownerId_; }
  const CBstr& OwnerTable() const { return ownerTable_; }
  bool FullLinkage() const { return fullLinkage_; }

 private:
  // The ids AddItem links, from its item data; `several` tells a list answer from a single link.
  HRESULT CollectIds(const VARIANT& data, std::vector<LONG>& ids, bool& several);
  HRESULT AddToServer(const std::vector<LONG>& ids, bool several, IDispatch** item);

  CBaseFactory& factory_;
  CFactoryComPart& com_;
  // Destroyed in the reverse order: the owner table before the target type.
  CBstr targetType_;
  LONG ownerId_ = -1;
  CBstr ownerTable_;
  bool fullLinkage_ = false;
};

// The pair base over a class's skeleton (instances_rows_root_classes.h): table "LINK", type 31.
template <class TSkeleton>
class CBaseBugLinkFactory : public TSkeleton {
 public:
  HRESULT BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                      const CRemApiLinkXPtr& link) {
    return link_.BindToOwner(ownerType, ownerKey, ownerVirtual, ownerTable, link);
  }
  void AddNewLinkRecord(LONG linkedId, CFRec& request) const { link_.AddNewLinkRecord(linkedId, request); }
  const CBugLinkFactoryPart& LinkPart() const { return link_; }

  HRESULT get_Owner(IDispatch** owner) override { return link_.get_Owner(owner); }
  HRESULT get_FullLinkage(VARIANT_BOOL* value) override { return link_.get_FullLinkage(value); }
  HRESULT put_FullLinkage(VARIANT_BOOL value) override { return link_.put_FullLinkage(value); }
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return link_.AddItem(itemData, item); }

  HRESULT FetchList(CFactoryFetchContext& context) override { return link_.FetchList(context); }
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    return link_.DeleteItems(ids, deletedIds, record);
  }
  HRESULT AfterDeleteItems(const CBstr&, const CBstr&, const CBstr& record) override {
    return link_.AfterDeleteItems(record);
  }
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override { return link_.CreateItemData(entity); }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return link_.InitNewItem(entity, link);
  }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override { return link_.Item(id, item); }

 protected:
  explicit CBaseBugLinkFactory(const WCHAR* targetType)
      : TSkeleton(31, u"LINK"), link_(*this, this->KxImpl(), targetType) {}

  CBugLinkFactoryPart link_;
};
