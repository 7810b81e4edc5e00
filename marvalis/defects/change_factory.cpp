// The change factory and the change-entry factory: adding, listing, deleting, the change factory's
// field sets and its defects' notifications after a deletion, the entry factory's binding.
#include "defects/change_factory.h"

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/listed_entities.h"
#include "framework/factory_adding_scope.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Lists, adds and deletes change sets and their entries through request records sent to the
// server. Both factories share the Global functions: each passes its own send function, and the
// entry factory also passes its owner id, where the change factory passes null. BindToChange must
// come before the entry factory is used, as its lists, deletions and new entries all read the id
// stored there. After change sets are deleted, the defects they linked are notified from the
// server's reply.
constexpr LONG kChangeEntryOwnerKind = 16;
constexpr LONG kChangeBugType = 2;
constexpr LONG kChangeDeleted = 2;

// The fetch range of the CHANGE_ENTRY type, which limits both factories' lists.
LONG ChangeListLimit() {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(u"CHANGE_ENTRY");
  // A missing type or a range of zero or less falls back to the module-wide range, so the limit is
  // not taken from an unset value.
  return type && type->fetchRange_ > 0 ? type->fetchRange_ : Global::GetModuleValues().fetchRange;
}

// This and the three functions below share one signature so that they can be passed as the send
// argument of the shared list and delete functions.
CBstr SendGetChangeValue(const CRemApiLinkXPtr& link, const CBstr& request) {
  CComBSTR answer;
  Global::ServerCalls(link).GetChangeValue(CComBSTR(request.GetString()), &answer);
  return KxBstrText(answer);
}

CBstr SendGetChangeEntryValue(const CRemApiLinkXPtr& link, const CBstr& request) {
  CComBSTR answer;
  Global::ServerCalls(link).GetChangeEntryValue(CComBSTR(request.GetString()), &answer);
  return KxBstrText(answer);
}

CBstr SendDeleteChange(const CRemApiLinkXPtr& link, const CBstr& request) {
  CComBSTR answer;
  Global::ServerCalls(link).DeleteChange(CComBSTR(request.GetString()), &answer);
  return KxBstrText(answer);
}

CBstr SendDeleteChangeEntry(const CRemApiLinkXPtr& link, const CBstr& request) {
  CComBSTR answer;
  Global::ServerCalls(link).DeleteChangeEntry(CComBSTR(request.GetString()), &answer);
  return KxBstrText(answer);
}

}  // namespace

HRESULT Global::AddNewChangeItem(CBaseFactory& factory, CFactoryComPart& com, const VARIANT& itemData,
                                 IDispatch** item) {
  return KxPartMethod(com.Site(), "AddItem", [&]() -> HRESULT {
    // The out pointer is tested and cleared before anything can fail, so a caller never reads a
    // stale item after an error.
    if (!item) return E_POINTER;
    *item = nullptr;
    const HRESULT hr = factory.BeforeAddItem();
    if (FAILED(hr)) return hr;
    // One level of reference is followed, because script callers often pass variables by
    // reference. A reference to a VT_NULL value is therefore accepted.
    const VARIANT& given =
        itemData.vt == (VT_BYREF | VT_VARIANT) && itemData.pvarVal ? *itemData.pvarVal : itemData;
    // Only VT_NULL is accepted: VT_EMPTY, a text or an array gives E_INVALIDARG.
    if (given.vt != VT_NULL) return E_INVALIDARG;
    CFactoryAddingScope adding(factory);
    return com.OfferNewItem(item);
  });
}

HRESULT Global::FetchChangeList(CBaseFactory& factory, CFactoryFetchContext& context, const CBstr* owner,
                                CBstr (*send)(const CRemApiLinkXPtr& link, const CBstr& request)) {
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CFRec request;
    // Without a filter IDS is still sent, as an empty text.
    request.AddItem(u"IDS", context.filter ? context.filter->GetString() : u"");
    if (owner) request.AddItem(u"OWNER_ID", *owner);
    // FIELDS and LIMIT go together: a request without field names carries no limit either.
    if (context.fieldNames && !context.fieldNames->IsEmpty()) {
      request.AddItem(u"FIELDS", *context.fieldNames);
      request.AddLong(u"LIMIT", ChangeListLimit());
    }
    const CBstr reply = send(factory.Link(), request.GetRecordString());
    return factory.ParseFetchReply(context, reply, false, CGroupingMap());
  });
}

HRESULT Global::DeleteChangeItems(CBaseFactory& factory, const CBstr& ids, const CBstr* owner, CBstr& deletedIds,
                                  CBstr& record, CBstr (*send)(const CRemApiLinkXPtr& link, const CBstr& request)) {
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CFRec request;
    request.AddItem(u"IDS", ids.GetString() ? ids.GetString() : u"");
    // The owner is sent as CHANGE_ID in a deletion but as OWNER_ID in a list request; the two
    // names are not interchangeable.
    if (owner) request.AddItem(u"CHANGE_ID", *owner);
    record = send(factory.Link(), request.GetRecordString());
    // The deleted ids come from the server's reply, not from the ids asked for. The whole reply is
    // handed back too, since AfterDeleteItems reads it.
    deletedIds = CBaseFactory::DeletedIdsOf(record);
    return S_OK;
  });
}

// ---- the change factory ----

HRESULT CChangeFactory::FillKxFields() {
  LockGuard lock(*this);
  const HRESULT hr = CBaseFactory::FillKxFields();
  if (FAILED(hr)) return hr;
  // Inserted after the generic fill has succeeded, so CH_BUG_LINKS is added to a set that is
  // already built.
  FieldSet(0)->Insert(CBstr(u"CH_BUG_LINKS"));
  return hr;
}

HRESULT CChangeFactory::FetchList(CFactoryFetchContext& context) {
  return Global::FetchChangeList(*this, context, nullptr, &SendGetChangeValue);
}

HRESULT CChangeFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  return Global::DeleteChangeItems(*this, ids, nullptr, deletedIds, record, &SendDeleteChange);
}

// Each deleted change set's record lists its defects in BUGLINKS, and those defects get event 2
// with an empty text. The links are read from the reply because the change set itself is gone by
// now.
HRESULT CChangeFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr& record) {
  return Global::ForEachDeletedRecord(*this, record, [&](const CFRec& change, CProjectData& project,
                                                         CKxUserSession& session) {
    Global::NotifyListedEntities(project, session, Link(), kChangeBugType, u"BUG", change.GetValue(u"BUGLINKS"),
                                 kChangeDeleted, CBstr());
  });
}

// ---- the change-entry factory ----

HRESULT CChangeEntryFactory::BindToChange(const CBstr& changeId, bool changeVirtual, const CRemApiLinkXPtr& link) {
  {
    LockGuard lock(*this);
    ownerChangeId_ = changeId;
  }
  // The owner id is stored before the generic initialisation starts, and the lock is released
  // before that call.
  return InitializeFactory(kChangeEntryOwnerKind, _variant_t(changeId.IsEmpty() ? u"" : changeId.GetString()),
                           changeVirtual, link);
}

CBstr CChangeEntryFactory::OwnerChangeId() {
  LockGuard lock(*this);
  return ownerChangeId_;
}

// The value the caller passes is ignored: a new entry always gets the id of the change set this
// factory is bound to.
HRESULT CChangeEntryFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  const CBstr owner = OwnerChangeId();
  return entity->InitNewItem(_variant_t(owner.IsEmpty() ? u"" : owner.GetString()), link);
}

HRESULT CChangeEntryFactory::FetchList(CFactoryFetchContext& context) {
  // A local copy serves the whole request, so the factory's lock is not held by this method while
  // the server answers.
  const CBstr owner = OwnerChangeId();
  return Global::FetchChangeList(*this, context, &owner, &SendGetChangeEntryValue);
}

HRESULT CChangeEntryFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  const CBstr owner = OwnerChangeId();
  return Global::DeleteChangeItems(*this, ids, &owner, deletedIds, record, &SendDeleteChangeEntry);
}
