// CBaseFactory: construction, destruction and the operations not yet built.
#include "framework/base_factory.h"

#include "connection/project_data.h"
#include "framework/kx_base_field.h"
#include "kx/comerror.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/make_error.h"
#include "runtime/small_records/object_type_info.h"

CBaseFactory::CBaseFactory(LONG entityType, const WCHAR* tableName) : tableName_(tableName), entityType_(entityType) {
  for (auto& set : fieldSets_) set = RefPtr<CFieldSet>(new CFieldSet());
}

CBaseFactory::~CBaseFactory() {
  if (subscribed_ && !projectData_.IsNull()) projectData_->Unsubscribe(subscriptionKey_, this);
}

HRESULT CBaseFactory::NotAvailable(const WCHAR* operation) {
  CBstr text(operation);
  text += u" is not available yet.";
  return MakeError(E_NOTIMPL, text, GUID_NULL, GUID_NULL);
}

// ---- not built yet ----

HRESULT CBaseFactory::GetFieldNamesBstr(BSTR*) {
  return NotAvailable(u"GetFieldNamesBstr");
}

HRESULT CBaseFactory::InitializeFactory(LONG, const VARIANT&, bool, const CRemApiLinkXPtr&) {
  return NotAvailable(u"InitializeFactory");
}

HRESULT CBaseFactory::InitializeChildFactory(const CObjectTypeInfo*, LONG, const VARIANT&, bool, const CRemApiLinkXPtr&) {
  return NotAvailable(u"InitializeChildFactory");
}

HRESULT CBaseFactory::InitNewItem(CKxBaseField*, const VARIANT&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"InitNewItem");
}

HRESULT CBaseFactory::IdToKey(const VARIANT&, CBstr&) {
  return NotAvailable(u"IdToKey");
}

HRESULT CBaseFactory::CacheItem(const RefPtr<CKxBaseField>&) {
  return NotAvailable(u"CacheItem");
}

HRESULT CBaseFactory::UncacheItem(const VARIANT&) {
  return NotAvailable(u"UncacheItem");
}

HRESULT CBaseFactory::FindCachedItem(const VARIANT&, RefPtr<CKxBaseField>&) {
  return NotAvailable(u"FindCachedItem");
}

HRESULT CBaseFactory::FillKxFields() {
  return NotAvailable(u"FillKxFields");
}

bool CBaseFactory::BuildFilterRequest(const CBstr&, const CBstr&, LONG, CFRec&, CGroupingMap&) {
  NotAvailable(u"BuildFilterRequest");
  return false;
}

HRESULT CBaseFactory::ParseListReply(CFactoryReplyContext&) {
  return NotAvailable(u"ParseListReply");
}

bool CBaseFactory::IsOtherTable(const CFRec&) {
  NotAvailable(u"IsOtherTable");
  return false;
}

HRESULT CBaseFactory::OnOtherTableRecord(const CRemApiLinkXPtr&, const CBstr&) {
  return NotAvailable(u"OnOtherTableRecord");
}

HRESULT CBaseFactory::NotifyRelatedChange(const CRemApiLinkXPtr&, const CBstr&) {
  return NotAvailable(u"NotifyRelatedChange");
}

HRESULT CBaseFactory::BeforeAddItem() {
  return NotAvailable(u"BeforeAddItem");
}

HRESULT CBaseFactory::RemoveItem(const VARIANT&, bool) {
  return NotAvailable(u"RemoveItem");
}

HRESULT CBaseFactory::get_Filter(IUnknown*, IDispatch**) {
  return NotAvailable(u"get_Filter");
}

HRESULT CBaseFactory::get_GroupingManager(IUnknown*, IDispatch**) {
  return NotAvailable(u"get_GroupingManager");
}

HRESULT CBaseFactory::IsGroupingSupported(const CBstr&, VARIANT_BOOL*) {
  return NotAvailable(u"IsGroupingSupported");
}

HRESULT CBaseFactory::GetItem(const VARIANT&, RefPtr<CKxBaseField>*) {
  return NotAvailable(u"GetItem");
}

HRESULT CBaseFactory::GetFetchLevel(const CBstr&, SHORT*) {
  return NotAvailable(u"GetFetchLevel");
}

HRESULT CBaseFactory::SetFetchLevel(const CBstr&, SHORT) {
  return NotAvailable(u"SetFetchLevel");
}

HRESULT CBaseFactory::GetHistory(IDispatch**) {
  return NotAvailable(u"GetHistory");
}

HRESULT CBaseFactory::QueryIds(const CBstr&, VARIANT*, std::vector<bool>*, LONG*, IUnknown*) {
  return NotAvailable(u"QueryIds");
}

HRESULT CBaseFactory::PutCachedList(const CBstr&, IList*) {
  return NotAvailable(u"PutCachedList");
}

HRESULT CBaseFactory::RemoveCachedLists(const CBstr&) {
  return NotAvailable(u"RemoveCachedLists");
}

LONG CBaseFactory::SkipRemovePermissionCheck() {
  return NotAvailable(u"SkipRemovePermissionCheck");
}

HRESULT CBaseFactory::DeleteItems(const CBstr&, CBstr&, CBstr&) {
  return NotAvailable(u"DeleteItems");
}

HRESULT CBaseFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr&) {
  return NotAvailable(u"AfterDeleteItems");
}

HRESULT CBaseFactory::GetCacheKeyPrefix(CBstr&) {
  return NotAvailable(u"GetCacheKeyPrefix");
}

HRESULT CBaseFactory::PasteFromClipBoard(const WCHAR*, const CBstr&, LONG, CBstr&) {
  return NotAvailable(u"PasteFromClipBoard");
}

HRESULT CBaseFactory::CopyToClipBoard(const CBstr&, BSTR*) {
  return NotAvailable(u"CopyToClipBoard");
}

bool CBaseFactory::IsPasteToCurrentProject(const CBstr&) {
  NotAvailable(u"IsPasteToCurrentProject");
  return false;
}

LONG CBaseFactory::NotifyOwner(LONG*, CBstr&) {
  return NotAvailable(u"NotifyOwner");
}

HRESULT CBaseFactory::GetFieldNamesText(CBstr&) {
  return NotAvailable(u"GetFieldNamesText");
}

HRESULT CBaseFactory::VerifyRemoveItem(IBaseField*, const CBstr&, const CBstr&) {
  return NotAvailable(u"VerifyRemoveItem");
}

HRESULT CBaseFactory::VerifyAddItem() {
  return NotAvailable(u"VerifyAddItem");
}

HRESULT CBaseFactory::GetColumnPrefix(CBstr&) {
  return NotAvailable(u"GetColumnPrefix");
}

HRESULT CBaseFactory::GetItemId(IBaseField*, VARIANT*) {
  return NotAvailable(u"GetItemId");
}

LONG CBaseFactory::OnNotify(CNotifyPayload&, CRemApiLinkXPtr*) {
  return NotAvailable(u"OnNotify");
}

HRESULT CBaseFactory::FillKxFieldsAt(int, const CBstr&) {
  return NotAvailable(u"FillKxFieldsAt");
}

HRESULT CBaseFactory::UpdateCachedEntities(const CBstr&) {
  return NotAvailable(u"UpdateCachedEntities");
}

HRESULT CBaseFactory::GetDefaultSubtypeId(const CRemApiLinkXPtr&, CBstr&) {
  return NotAvailable(u"GetDefaultSubtypeId");
}

void CBaseFactory::AddFetchLimit(CBstr&, CFRec&) {
  NotAvailable(u"AddFetchLimit");
}

void CBaseFactory::AddFilterLimit(CBstr&, LONG&) {
  NotAvailable(u"AddFilterLimit");
}

HRESULT CBaseFactory::ParseFetchReply(CFactoryFetchContext&, const CBstr&, bool, const CGroupingMap&) {
  return NotAvailable(u"ParseFetchReply");
}

HRESULT CBaseFactory::ForwardOtherTableRecords(const std::vector<CBstr>&) {
  return NotAvailable(u"ForwardOtherTableRecords");
}

LONG CBaseFactory::FetchRange() const {
  if (typeDescriptor_ && typeDescriptor_->fetchRange_ > 0) return typeDescriptor_->fetchRange_;
  return Global::GetModuleValues().fetchRange;
}

HRESULT CBaseFactory::BindToLink(const CRemApiLinkXPtr&) {
  return NotAvailable(u"BindToLink");
}
