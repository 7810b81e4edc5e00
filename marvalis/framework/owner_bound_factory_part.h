// KxOwnerBoundFactoryPart: the members a factory bound to one owner entity takes from its row of
// facts (framework/owner_bound_facts.h): the binding to the owner (its id and table), the list
// fetch and the deletion with the owner context, the server calls by the row's functions, and the
// making of its items through the data creator registered for its type code. A class keeps only
// what differs from these (the link's full linkage and link counts, the step's run key and
// related test records, the coverage's owner request and counts, the asset items' permissions).
//
// Locks: the owner id and table are written and read under the factory's lock (a recursive lock:
// the fetch runs under it already); the factory's own binding runs after leaving it, as it leaves
// an old subscription that may wait for a notification into this factory.
#pragma once

#include <functional>

#include "framework/base_factory.h"
#include "framework/owner_bound_facts.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class KxOwnerBoundFactoryPart {
 public:
  // The filter request of the list fetch: fills `request` for the filter text, the field names and
  // the limit; returns the grouping flag. May raise.
  using FilterRequest = std::function<bool(const CBstr& filter, const CBstr& fieldNames, LONG limit, CFRec& request,
                                           CGroupingMap& groupingMap)>;

  // factory: the factory's data part (it outlives this part); facts: the class's row; source: the
  // coclass, the source of its errors.
  KxOwnerBoundFactoryPart(CBaseFactory& factory, const KxOwnerBoundFacts& facts, const CLSID& source)
      : factory_(factory), facts_(facts), source_(source) {}
  KxOwnerBoundFactoryPart(const KxOwnerBoundFactoryPart&) = delete;
  KxOwnerBoundFactoryPart& operator=(const KxOwnerBoundFactoryPart&) = delete;

  const KxOwnerBoundFacts& Facts() const { return facts_; }
  const CLSID& Source() const { return source_; }

  // Under the factory's lock: the owner id (OwnerIdOf the key) and the owner table. Then the
  // factory's own initialisation with the type code (the row's owner type, else `ownerType`), the
  // key, the flag and the link, whose result it answers.
  HRESULT BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                      const CRemApiLinkXPtr& link);
  // A VT_I4 key's value, else the number of the key's text read as an extensible id; -1 without one.
  static LONG OwnerIdOf(const VARIANT& ownerKey);

  // The owner id and table, read or written under the factory's lock.
  LONG OwnerId() const;
  void SetOwnerId(LONG id);
  CBstr OwnerTable() const;
  void SetOwnerTable(const CBstr& table);

  // The registered fetch range of the row's fetch-range kind (the configuration's FetchRange for a
  // kind without one).
  LONG FetchRange() const;
  // The row's context fields of `use`, in the row's order, appended to `request`.
  void AddContext(CFRec& request, KxOwnerFieldUse use) const;
  // Sends `request` with `function` through the factory's link; the reply's text. Raises a failure.
  CBstr Call(const KxServerFunction& function, const CFRec& request) const;
  // The same for a request's text.
  CBstr Call(const KxServerFunction& function, const WCHAR* request) const;
  // The text of the row's context field `name` (a kText field); null without one.
  const WCHAR* ContextText(const WCHAR* name) const;

  // The row's fetch: the filter request (the factory's own, or `filter` when given) with `limit`,
  // the fetch context fields, then `more`; the reply read as the factory's list reply. Failures are
  // answered with the factory's error information.
  HRESULT FetchList(CFactoryFetchContext& context, LONG limit, const FilterRequest& filter = {},
                    const std::function<void(CFRec&)>& more = {});
  // The row's deletion: the delete context fields and IDS; the reply's IDS are the deleted ids,
  // `record` the reply.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record);
  // A new data object through the creator registered for the type code under the row's data class:
  // E_NOTIMPL "<data class> is not available." while none is; E_NOTIMPL with the row's text for a
  // data object without its COM object; E_OUTOFMEMORY for a creator that succeeds without one.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity);
  // The COM object of an id (VT_NULL: a new one), as IDispatch; E_POINTER for a null out.
  HRESULT Item(const VARIANT& id, IDispatch** item);
  // A new item not on the server yet (Item of VT_NULL) offered to the connection's OnAddingItem:
  // handed out when it consents; when it refuses, the item leaves the object cache (nothing keeps
  // it) and 1800 is answered. `item` is not null.
  HRESULT AddNewItem(IDispatch** item);

 private:
  CBaseFactory& factory_;
  const KxOwnerBoundFacts& facts_;
  const CLSID& source_;
  LONG ownerId_ = -1;
  CBstr ownerTable_;
};
