// The audit factories: CAuditRecordFactory (coclass AuditRecordFactory) lists an owner's audit
// records and writes custom audit events (audit_events.cpp); CAuditPropertyFactory (coclass
// AuditPropertyFactory) lists an owner's audit properties, all of them or those of one audited
// action. Both are on the root level (their rows in idl/marvalis/defects_rows.idl) and bound to one
// owner by their row of the factory facts (instances/factory_facts.txt): the fetch function, the
// owner context ENTITY_TYPE (the owner's table) and ENTITY_IDS (its numeric id), and the data
// class of their items.
//
// What the pair base adds to the owner-bound part:
// - the owner values (CAuditOwner) and, for properties, the action id (-1: every action), written
//   once by the binding under the factory's lock and handed to every item the factory makes;
// - the field list of its table in its fixed order (FIELDS of the list fetch);
// - the list fetch: the filter request, and only when its IDS is empty (the filter selects
//   nothing beyond its limits) the owner context and, for properties of one action, AP_ACTION_ID;
// - AddItem: a new item for a null VARIANT; VT_EMPTY, a by-reference VARIANT and any other value
//   E_INVALIDARG; the cached lists are dropped first;
// - deletion, which the audit log does not offer: E_NOTIMPL with error information.
#pragma once

#include <initializer_list>
#include <span>

#include "defects/audit/audit_property.h"
#include "defects/audit/audit_record.h"
#include "framework/owner_bound_factory.h"
#include "instances/factory_facts.h"

class CFRec;
struct CListFilterRequest;

// The part both audit factories share (see the file comment); the factory data part and its
// owner-bound part outlive it.
class CAuditFactoryPart {
 public:
  CAuditFactoryPart(CBaseFactory& factory, KxOwnerBoundFactoryPart& owner, std::span<const WCHAR* const> columns)
      : factory_(factory), owner_(owner), columns_(columns) {}
  CAuditFactoryPart(const CAuditFactoryPart&) = delete;
  CAuditFactoryPart& operator=(const CAuditFactoryPart&) = delete;

  // Keeps the owner values and the action id, then binds the owner-bound part (owner type code,
  // key, table, link), whose answer it answers.
  HRESULT Bind(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link);
  CAuditOwner Owner() const;
  LONG ActionId() const;

  // The table's columns as the level-0 set, in their order; the other sets filled empty.
  HRESULT FillKxFields();
  HRESULT FetchList(CFactoryFetchContext& context, LONG limit);
  HRESULT AddItem(const VARIANT& itemData, IDispatch** item);
  // The item keeps a copy of the owner values; then the generic initialisation.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link);

 private:
  // The owner context (and action) of a request whose IDS is empty.
  void AddOwnerContext(const CListFilterRequest& filter, CFRec& request) const;

  CBaseFactory& factory_;
  KxOwnerBoundFactoryPart& owner_;
  std::span<const WCHAR* const> columns_;
  CAuditOwner ownerValues_;
  LONG actionId_ = -1;
};

// The pair base over a class's skeleton (defects_rows_classes.h) with its entity classes.
template <class TSkeleton, class TItem, class TData>
class CBaseAuditFactory : public KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, TSkeleton> {
 public:
  HRESULT BindToAuditOwner(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link) {
    return audit_.Bind(owner, actionId, link);
  }
  const CAuditFactoryPart& AuditPart() const { return audit_; }

  HRESULT AddItem(VARIANT itemData, IDispatch** item) override {
    return KxPartMethod(this->KxImpl().Site(), "AddItem", [&]() { return audit_.AddItem(itemData, item); });
  }
  HRESULT FillKxFields() override { return audit_.FillKxFields(); }
  HRESULT FetchList(CFactoryFetchContext& context) override { return audit_.FetchList(context, this->GetFetchLimit()); }
  HRESULT DeleteItems(const CBstr&, CBstr&, CBstr&) override {
    return this->KxImpl().LeftOpen(u"The deletion of audit items");
  }
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {
    const CObjectTypeInfo* type = this->TypeDescriptor();
    if (!type) type = Global::GetObjectTypeManager().FindByTableName(this->TableName().GetString());
    return KxCreateEntity<TItem, TData>(type, this->Link(), entity);
  }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override {
    return audit_.InitNewItem(entity, id, link);
  }
  // The owner's prefix, with the action for the properties of one action: the lists of one owner's
  // whole audit and of one of its actions are cached apart.
  HRESULT GetCacheKeyPrefix(CBstr& prefix) override {
    const HRESULT hr = this->CBaseFactory::GetCacheKeyPrefix(prefix);
    const LONG action = audit_.ActionId();
    if (SUCCEEDED(hr) && action != -1) {
      prefix += u"~~AP_ACTION_ID=";
      prefix += CBstr(static_cast<int>(action));
    }
    return hr;
  }

 protected:
  explicit CBaseAuditFactory(std::span<const WCHAR* const> columns) : audit_(*this, this->owner_, columns) {}

  CAuditFactoryPart audit_;
};

namespace Global {
// The factory lists of the two tables, in their order.
std::span<const WCHAR* const> AuditRecordColumns();
std::span<const WCHAR* const> AuditPropertyColumns();
}  // namespace Global

class CAuditRecordFactory
    : public CBaseAuditFactory<KxImplements_AuditRecordFactory<CAuditRecordFactory>, CAuditRecord, CKxBaseAuditRecord> {
 public:
  CAuditRecordFactory() : CBaseAuditFactory(Global::AuditRecordColumns()) {}

  // ---- IAuditRecordAdder, IAuditRecordUpdater (audit_events.cpp) ----
  HRESULT AddAuditRecord(IDispatch* data) override;
  HRESULT UpdateAuditRecord(IDispatch* data, IDispatch* record) override;
};

class CAuditPropertyFactory : public CBaseAuditFactory<KxImplements_AuditPropertyFactory<CAuditPropertyFactory>,
                                                       CAuditProperty, CKxBaseAuditProperty> {
 public:
  CAuditPropertyFactory() : CBaseAuditFactory(Global::AuditPropertyColumns()) {}
};
