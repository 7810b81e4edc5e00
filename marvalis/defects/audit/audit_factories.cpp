// The audit factories' binding, field lists, list fetch, AddItem and item initialisation.
#include "defects/audit/audit_factories.h"

#include <vector>

#include "runtime/records/cfrec.h"

namespace {

constexpr const WCHAR* kRecordColumns[] = {u"AU_ACTION_ID",  u"AU_FATHER_ID", u"AU_USER",
                                          u"AU_SESSION_ID", u"AU_TIME",      u"AU_ACTION",
                                          u"AU_ENTITY_TYPE", u"AU_ENTITY_ID", u"AU_DESCRIPTION"};
// The AU_ columns at the end repeat data of the action in each property row, because
// CAuditProperty reads action, user, session, time and entity from its own fields, without
// fetching the audit record.
constexpr const WCHAR* kPropertyColumns[] = {
    u"AP_PROPERTY_ID",    u"AP_ACTION_ID",      u"AP_TABLE_NAME",     u"AP_FIELD_NAME",
    u"AP_PROPERTY_NAME",  u"AP_OLD_VALUE",      u"AP_NEW_VALUE",      u"AP_OLD_DATE_VALUE",
    u"AP_NEW_DATE_VALUE", u"AP_OLD_LONG_VALUE", u"AP_NEW_LONG_VALUE", u"AU_ACTION_ID",
    u"AU_USER",           u"AU_SESSION_ID",     u"AU_TIME",           u"AU_ACTION",
    u"AU_ENTITY_TYPE",    u"AU_ENTITY_ID"};

}  // namespace

namespace Global {
// The span views an array of static lifetime, so a factory can hold it in columns_ for as long as
// it lives without copying the names.
std::span<const WCHAR* const> AuditRecordColumns() { return kRecordColumns; }
std::span<const WCHAR* const> AuditPropertyColumns() { return kPropertyColumns; }
}  // namespace Global

HRESULT CAuditFactoryPart::Bind(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link) {
  {
    // The lock covers just the two stored values and is released before BindToOwner runs. They are
    // stored first, so they stay set even if that binding fails.
    CBaseFactory::LockGuard lock(factory_);
    ownerValues_ = owner;
    actionId_ = actionId;
  }
  // A key without text is bound as the empty text, not as a null pointer.
  _variant_t key(owner.key.GetString() ? owner.key.GetString() : u"");
  return owner_.BindToOwner(owner.typeCode, key, false, owner.table, link);
}

// Returns a copy taken under the lock, so the caller can go on using it after the lock is gone.
CAuditOwner CAuditFactoryPart::Owner() const {
  CBaseFactory::LockGuard lock(factory_);
  return ownerValues_;
}

LONG CAuditFactoryPart::ActionId() const {
  CBaseFactory::LockGuard lock(factory_);
  return actionId_;
}

HRESULT CAuditFactoryPart::FillKxFields() {
  CBaseFactory::LockGuard lock(factory_);
  std::vector<CBstr> names;
  for (const WCHAR* column : columns_) names.emplace_back(column);
  factory_.FieldSet(0)->SetNames(std::move(names));
  for (int index = 1; index < CBaseFactory::kFieldSetCount; ++index) factory_.FieldSet(index)->MarkFilled();
  return S_OK;
}

HRESULT CAuditFactoryPart::FetchList(CFactoryFetchContext& context, LONG limit) {
  return KxDataPartCall(factory_, [&]() -> HRESULT {
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping = factory_.BuildFetchRequest(context, limit, request, groupingMap);
    const WCHAR* ids = request.GetValue(u"IDS");
    // Ids in the request already name the rows, so nothing is added to them. With empty IDS, a
    // factory bound to action 17 adds the owner context and AP_ACTION_ID=17; one bound with -1
    // adds the owner context alone.
    if (!ids || !*ids) {
      owner_.AddContext(request, kKxFetchField);
      const LONG action = ActionId();
      if (action != -1) request.AddLong(u"AP_ACTION_ID", action);
    }
    return factory_.ParseFetchReply(context, owner_.Call(owner_.Facts().fetch, request), grouping, groupingMap);
  });
}

HRESULT CAuditFactoryPart::AddItem(const VARIANT& itemData, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  {
    // Runs before the VARIANT is checked, so a call that ends in E_INVALIDARG has dropped the
    // cached lists too. The lock ends with this block and is not held while the item is made.
    CBaseFactory::LockGuard lock(factory_);
    const HRESULT hr = factory_.RemoveCachedLists(CBstr(CBaseFactory::kEmptyFilter));
    if (FAILED(hr)) return hr;
  }
  // Only a null VARIANT asks for an item; nothing else names one (a by-reference value, a text or
  // a number would otherwise be answered as a success without an item).
  if (itemData.vt != VT_NULL) return E_INVALIDARG;
  return owner_.Item(itemData, item);
}

HRESULT CAuditFactoryPart::InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  // The owner is set before the generic initialisation. Owner() has released the factory's lock by
  // the time SetOwner runs, which fits the rule that a factory's lock is not held while an
  // entity's is taken.
  if (auto* audit = dynamic_cast<CKxBaseAuditEntity*>(entity)) audit->SetOwner(Owner());
  // The qualified name bypasses the virtual call; a plain InitNewItem would reach the override in
  // CBaseAuditFactory, which calls this method again without end.
  return factory_.CBaseFactory::InitNewItem(entity, id, link);
}
