// CBaseFactory: construction and destruction, the binding to the project, the field sets and the
// owner-key notifications; the objects that come with later parts answer a clear error.
#include "framework/base_factory.h"

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/entity_service_makers.h"
#include "framework/kx_base_field.h"
#include "kx/comerror.h"
#include "metadata/filter/filter_objects.h"
#include "metadata/grouping/grouping_manager.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"

namespace {

constexpr LONG kOwnerKeyChanged = 9;
constexpr LONG kListsChanged = 13;

void Trace(const char* text, const void* object) { CLogRecord record(text, true, true, false, object, g_pLogMQ); }

}  // namespace

CBaseFactory::CBaseFactory(LONG entityType, const WCHAR* tableName, const KxFactoryBodies& bodies)
    : tableName_(tableName), entityType_(entityType), bodies_(bodies) {
  // The sets exist from construction on, so the field methods can dereference them without a null
  // test even before FillKxFields has run.
  for (auto& set : fieldSets_) set = RefPtr<CFieldSet>(new CFieldSet());
}

// Unsubscribe waits for notifications under way into this factory, so it runs without the
// factory's lock.
CBaseFactory::~CBaseFactory() {
  if (subscribed_ && !projectData_.IsNull()) projectData_->Unsubscribe(subscriptionKey_, this);
}

HRESULT CBaseFactory::NotAvailable(const WCHAR* operation) {
  CBstr text(operation);
  text += u" is not available yet.";
  return MakeError(E_NOTIMPL, text, GUID_NULL, GUID_NULL);
}

// ---- binding ----

HRESULT CBaseFactory::BindToLink(const CRemApiLinkXPtr& link) {
  // The id is VT_I4 rather than empty, so InitializeFactory builds an extensible id text with the
  // number -1 for a root factory, not an empty key.
  _variant_t noOwner(static_cast<LONG>(-1));
  return InitializeFactory(-1, noOwner, false, link);
}

// Has to run before the binding, because InitializeFactory builds the keys from the type code and
// table name, and FillKxFields selects by that table. Code and table name are copied, but the
// descriptor is kept as a bare pointer and must outlive its use here.
HRESULT CBaseFactory::SetFieldType(const CObjectTypeInfo* type) {
  if (!type) return E_POINTER;
  LockGuard lock(*this);
  typeDescriptor_ = type;
  entityType_ = type->entityType_;
  tableName_ = type->tableName_;
  return S_OK;
}

// Binds in a fixed order: link, project data, keys, subscription, field names. Each step needs the
// ones before it, and a failure leaves those in place. If only the field names fail, for example,
// the factory stays subscribed, and the next binding or the destructor unsubscribes it.
HRESULT CBaseFactory::InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                        const CRemApiLinkXPtr& link) {
  Trace("CBaseFactory::InitializeFactory begin", this);
  // A factory bound again leaves its old key first; Unsubscribe may wait for a notification into
  // this factory, which takes the factory's lock, so it runs before the lock is taken.
  if (subscribed_ && !projectData_.IsNull()) {
    projectData_->Unsubscribe(subscriptionKey_, this);
    subscribed_ = false;
  }
  LockGuard lock(*this);
  try {
    link_ = link;
    CKxUserSession* session = link.UserSession();
    if (!session) {
      Trace("CBaseFactory::InitializeFactory KxOLE_DBNOTCONNECTED", this);
      return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    }
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindByKey(session->ProjectKey(), data);
    // The lookup's own error code is not passed on; callers see KxOLE_INTERNAL.
    if (FAILED(hr)) return MakeKxErrorId(KxOLE_INTERNAL, 219);
    projectData_ = data;
    Trace("CBaseFactory::InitializeFactory got ProjectData", this);

    CBstr ownerText;
    // A numeric id is expanded to an extensible id text with the session's domain and project and
    // this factory's table. Any other value that is not empty or null is taken as finished key
    // text, and VT_EMPTY or VT_NULL leaves the text empty.
    if (ownerId.vt == VT_I4) {
      ownerText = CExtensibleID(session->DomainName(), session->ProjectName(), ownerId.lVal, tableName_).ToString();
    } else if (ownerId.vt != VT_EMPTY && ownerId.vt != VT_NULL) {
      ownerText = CBstr(ownerId);
    }
    ownerVirtual_ = ownerVirtual;
    // Both keys share the owner text and differ in their type code: the subscription uses the
    // entity type plus the group flag, the owner key the owner's type. OnNotify depends on this
    // when it gives both the same new text.
    subscriptionKey_ = CEntityKey(entityType_ + CEntityKey::kGroupKeyFlag, ownerText);
    ownerKey_ = CEntityKey(ownerType, ownerText);
    hr = projectData_->Subscribe(subscriptionKey_, this, ownerKey_);
    if (FAILED(hr)) return hr;
    // Set only after Subscribe succeeded, so that a key that was never registered is not
    // unsubscribed later.
    subscribed_ = true;
    // A virtual call, so a concrete class can add field names of its own during the binding.
    hr = FillKxFields();
    if (FAILED(hr)) return hr;
    Trace("CBaseFactory::InitializeFactory end", this);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::InitializeChildFactory(const CObjectTypeInfo*, LONG ownerType, const VARIANT& ownerId,
                                             bool ownerVirtual, const CRemApiLinkXPtr& link) {
  // A class with a parent key binds its child factories to their owner through its own binding.
  if (bodies_.parentKey) return InitializeFactory(ownerType, ownerId, ownerVirtual, link);
  return MakeError(E_NOTIMPL, CBstr(u"Only child and generic factories are initialised as child factories."),
                   GUID_NULL, GUID_NULL);
}

// ---- field sets ----

HRESULT CBaseFactory::FillKxFields() {
  // InitializeFactory already holds this lock, and FillKxFieldsAt takes it once more. The nesting
  // works because a critical section can be entered again by the thread that owns it.
  LockGuard lock(*this);
  Trace("CBaseFactory::FillKxFields begin", this);
  // In the table below the outer level is the field set, the middle one its selection records and
  // the inner one a record's items. Set 0 has two records, one for system fields and one for
  // active, non-virtual user fields; set 1 asks for inactive user fields and set 3 for virtual
  // ones.
  struct Item {
    const WCHAR* name;
    const WCHAR* value;
  };
  // The selection records of the four sets; a null name ends a record, two nulls the selection.
  const std::vector<std::vector<std::vector<Item>>> selections = {
      {{{u"SF_IS_SYSTEM", u"Y"}},
       {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}},
      {{{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}}},
      {{}},
      {{{u"SF_IS_VIRTUAL", u"Y"}}},
  };
  HRESULT result = S_OK;
  try {
    for (int index = 0; index < kFieldSetCount; ++index) {
      CFRec selection;
      for (const auto& record : selections[index]) {
        // Without this the second record of set 0 would still carry the SF_IS_SYSTEM item of the
        // first.
        selection.ClearItemList();
        // The single record of set 2 is empty, so it is written without even the table name.
        if (!record.empty()) selection.AddItem(u"SF_TABLE_NAME", tableName_.GetString());
        for (const Item& item : record) selection.AddItem(item.name, item.value);
        selection.WriteRecord();
      }
      result = FillKxFieldsAt(index, CBstr(selection.Buffer()));
      // The first failure ends the loop; sets filled before it keep their names.
      if (FAILED(result)) break;
    }
  } catch (...) {
    result = ErrorFromCurrentException();
  }
  Trace("CBaseFactory::FillKxFields end", this);
  return result;
}

HRESULT CBaseFactory::FillKxFieldsAt(int index, const CBstr& selection) {
  if (index < 0 || index >= kFieldSetCount) return E_INVALIDARG;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  LockGuard lock(*this);
  Trace("CBaseFactory::FillKxFieldsAt begin", this);
  try {
    CProjectData::DataLock dataLock(*projectData_);
    CComPtr<CSystemFields> fields;
    HRESULT hr = Global::GetProjectSystemFields(link_, fields);
    if (FAILED(hr)) return hr;
    if (!fields) return E_POINTER;
    CBstrList names;
    hr = fields->GetFieldList(selection, names);
    if (FAILED(hr)) return hr;
    CFieldSet& set = *fieldSets_[index];
    // The set is not emptied first, so names from an earlier filling or from SetFetchLevel stay in
    // it.
    for (const CBstr& name : names) set.Insert(name);
    set.MarkFilled();
  } catch (...) {
    return ErrorFromCurrentException();
  }
  Trace("CBaseFactory::FillKxFieldsAt end", this);
  return S_OK;
}

HRESULT CBaseFactory::GetFetchLevel(const CBstr& name, SHORT* level) {
  if (!level) return E_POINTER;
  if (name.IsEmpty()) return E_INVALIDARG;
  LockGuard lock(*this);
  // Stops short of the virtual set, so a name held only there counts as not found. If several sets
  // hold the name, the lowest level wins.
  for (SHORT index = 0; index < kVirtualFieldSet; ++index) {
    if (fieldSets_[index]->Holds(name)) {
      *level = index;
      return S_OK;
    }
  }
  *level = -1;
  // A success code: SUCCEEDED does not tell a found name from a missing one, so callers have to
  // compare with S_OK or look at the level.
  return 1;
}

HRESULT CBaseFactory::SetFetchLevel(const CBstr& name, SHORT level) {
  if (name.IsEmpty() || level < 0 || level >= kVirtualFieldSet) return E_INVALIDARG;
  LockGuard lock(*this);
  // Moves the name rather than copying it. Going from level 0 to 2, it is removed from set 0 and
  // then inserted into set 2; a name already at the wanted level is left alone, and one that no
  // level holds is simply added.
  for (SHORT index = 0; index < kVirtualFieldSet; ++index) {
    if (!fieldSets_[index]->Holds(name)) continue;
    if (index == level) return S_OK;
    fieldSets_[index]->Remove(name);
    break;
  }
  fieldSets_[level]->Insert(name);
  return S_OK;
}

HRESULT CBaseFactory::GetFieldNamesText(CBstr& names) {
  LockGuard lock(*this);
  names.Empty();
  const CFieldSet& virtuals = *fieldSets_[kVirtualFieldSet];
  for (const CBstr& name : fieldSets_[0]->Names()) {
    // With A, B and C at level 0 and B also virtual, the text becomes "A,C".
    if (virtuals.Holds(name)) continue;
    // Tests the text built so far, not the position, so a skipped first name leaves no leading
    // comma.
    if (!names.IsEmpty()) names += u",";
    names += name;
  }
  return S_OK;
}

// The caller owns the returned string and frees it.
HRESULT CBaseFactory::GetFieldNamesBstr(BSTR* names) {
  if (!names) return E_POINTER;
  CBstr text;
  GetFieldNamesText(text);
  *names = text.AllocSysString();
  return *names ? S_OK : E_OUTOFMEMORY;
}

// ---- keys and notifications ----

HRESULT CBaseFactory::GetCacheKeyPrefix(CBstr& prefix) {
  // The prefix follows the subscription key, so after event 9 lists are looked up under the
  // owner's new key.
  prefix = subscriptionKey_.id;
  return S_OK;
}

HRESULT CBaseFactory::GetColumnPrefix(CBstr& prefix) {
  prefix.Empty();
  return S_OK;
}

LONG CBaseFactory::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) {
  if (payload.event == kOwnerKeyChanged) {
    LockGuard lock(*this);
    ownerVirtual_ = false;
    // Copied before the ids are overwritten, because the renaming needs both the old and the new
    // key.
    const CEntityKey oldKey = subscriptionKey_;
    ownerKey_.id = payload.text;
    subscriptionKey_.id = payload.text;
    if (!projectData_.IsNull()) projectData_->RenameSubscriptionKey(oldKey, subscriptionKey_);
  } else if (payload.event == kListsChanged) {
    // The marker text stands for all cached lists here, not for one particular filter.
    RemoveCachedLists(CBstr(kEmptyFilter));
  }
  return S_OK;
}

LONG CBaseFactory::FetchRange() const {
  // A range of 0 or below counts as not set and falls through to the configured value.
  if (typeDescriptor_ && typeDescriptor_->fetchRange_ > 0) return typeDescriptor_->fetchRange_;
  return Global::GetModuleValues().fetchRange;
}

// ---- other tables' records ----

bool CBaseFactory::IsOtherTable(const CFRec& record) {
  // A record that names no table is the factory's own. One whose item has no value is compared as
  // empty text, and letter case is ignored, so "bug" matches "BUG".
  if (!record.IsAttribute(u"TABLE_NAME")) return false;
  const WCHAR* table = record.GetValue(u"TABLE_NAME");
  return tableName_.CompareNoCase(table ? table : u"") != 0;
}

// A record of another table is that table's factory's when it carries an ID; without one there
// is nothing to cache it under.
HRESULT CBaseFactory::OnOtherTableRecord(const CRemApiLinkXPtr& link, const CBstr& record) {
  CFRec fields(record);
  if (fields.ReadRecord() != 1 || !fields.IsAttribute(u"ID")) return S_OK;
  return NotifyRelatedChange(link, record);
}

HRESULT CBaseFactory::ForwardOtherTableRecords(const std::vector<CBstr>& records) {
  HRESULT first = S_OK;
  for (const CBstr& record : records) {
    const HRESULT hr = OnOtherTableRecord(link_, record);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

// ---- the objects made for the factory ----

HRESULT CBaseFactory::get_Filter(IUnknown* owner, IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  // MakeFilterObject reads the project data, table and link without locking, so the lock is taken
  // for it here.
  LockGuard lock(*this);
  return MakeFilterObject(owner, false, filter);
}

HRESULT CBaseFactory::MakeFilterObject(IUnknown* owner, bool hierarchy, IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  CComPtr<IBaseFactory> factory;
  // A failed query is no error: the pointer stays null and the filter is created without a
  // factory.
  if (owner) static_cast<void>(owner->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)));
  CBstr context;
  // A failing prefix does not stop the filter from being made, whereas CreateGroupingManager
  // returns that failure.
  static_cast<void>(GetCacheKeyPrefix(context));
  return Global::CreateFactoryFilter(hierarchy, factory, projectData_, tableName_, context, link_, filter);
}

HRESULT CBaseFactory::get_GroupingManager(IUnknown* owner, IDispatch** manager) {
  return CreateGroupingManager(owner, manager);
}

HRESULT CBaseFactory::CreateGroupingManager(IUnknown* owner, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  CComPtr<CGroupingManager> made;
  HRESULT hr = KxCreate<CGroupingManager>(&made);
  if (FAILED(hr)) return hr;
  // The factory's state is read under its lock and bound after leaving it: the manager's fetch
  // takes the manager's lock before the factory's, so the two are never taken the other way.
  CBstr context;
  ProjectDataRef projectData;
  CRemApiLinkXPtr link;
  CBstr table;
  {
    LockGuard lock(*this);
    hr = GetCacheKeyPrefix(context);
    if (FAILED(hr)) return hr;
    projectData = projectData_;
    link = link_;
    table = tableName_;
  }
  // Works on the local copies alone, outside the lock. Detach then passes the creation reference
  // on to the caller.
  made->Initialize(owner, projectData, link, table, context);
  *manager = static_cast<IGroupingManager*>(made.Detach());
  return S_OK;
}

// The factory's history is the table's: no object key.
HRESULT CBaseFactory::GetHistory(IDispatch** history) {
  if (!history) return E_POINTER;
  *history = nullptr;
  return Global::CreateHistory(link_, tableName_, CBstr(), history);
}
