// KxOwnerBoundFactory<TFactory, TBase>: the members of a factory class TFactory bound to one owner
// entity that its row of the factory facts settles (framework/owner_bound_facts.h), over TBase (its
// skeleton, or a layer over it): its type code and table, the list fetch and the deletion with the
// owner context, and its items through the data creator registered for its type. The class's own
// base adds what differs and may replace any of these.
#pragma once

#include "framework/owner_bound_factory_part.h"

template <class TFactory, class TBase>
class KxOwnerBoundFactory : public TBase {
 public:
  KxOwnerBoundFactoryPart& OwnerBoundPart() { return owner_; }
  const KxOwnerBoundFactoryPart& OwnerBoundPart() const { return owner_; }

  // The LIMIT of the list fetch: the registered fetch range of the row's fetch-range kind.
  virtual LONG GetFetchLimit() { return owner_.FetchRange(); }

  HRESULT FetchList(CFactoryFetchContext& context) override { return owner_.FetchList(context, GetFetchLimit()); }
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    return owner_.DeleteItems(ids, deletedIds, record);
  }
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override { return owner_.CreateItemData(entity); }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override { return owner_.Item(id, item); }

 protected:
  static_assert(kKxHasOwnerBoundRow<TFactory>, "an owner-bound factory class has a row in the factory facts");
  static constexpr const KxOwnerBoundFacts& kRow = *kKxOwnerBound<TFactory>;

  KxOwnerBoundFactory() : TBase(kRow.typeCode, kRow.table), owner_(*this, kRow, TBase::GetObjectCLSID()) {}

  KxOwnerBoundFactoryPart owner_;
};
