// CBaseFactory: the add and remove permission checks of the session's user, the preparation of an
// add, the tables that group their lists, and the owner's notification.
#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/grouping_tables.h"
#include "framework/customization_access.h"
#include "framework_seams.h"
#include "metadata/object_type_manager.h"
#include "runtime/small_records/object_type_info.h"

namespace {

// The checks of the factory's project: 1021 while the factory is not bound, 5010/146 when the
// customization has no permission checks.
HRESULT ChecksOf(CBaseFactory& factory, CComPtr<ICustomizationPermissionChecks>& checks) {
  if (factory.ProjectData().IsNull()) return factory.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  HRESULT hr = Global::GetPermissionChecks(*factory.ProjectData(), factory.Link(), checks);
  if (hr == E_NOINTERFACE) return factory.MakeKxErrorId(KxOLE_INTERNAL, 146);
  return hr;
}

}  // namespace

HRESULT CBaseFactory::IsGroupingSupported(const CBstr& table, VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  *supported = Global::IsGroupingSupportedTable(table.GetString() ? table.GetString() : u"") ? VARIANT_TRUE
                                                                                                : VARIANT_FALSE;
  return S_OK;
}

HRESULT CBaseFactory::VerifyAddItem() {
  CComPtr<ICustomizationPermissionChecks> checks;
  HRESULT hr = ChecksOf(*this, checks);
  if (FAILED(hr)) return hr;
  return checks->VerifyAddItem(tableName_, link_.UserSession());
}

// The check is the session user's: the user text names that user and is not asked on its own.
HRESULT CBaseFactory::VerifyRemoveItem(IBaseField* entity, const CBstr& table, const CBstr&) {
  CComPtr<ICustomizationPermissionChecks> checks;
  HRESULT hr = ChecksOf(*this, checks);
  if (FAILED(hr)) return hr;
  return checks->VerifyRemoveItem(entity, table, link_.UserSession());
}

LONG CBaseFactory::SkipRemovePermissionCheck() { return 0; }

bool CBaseFactory::CheckOwnerTypePermission() {
  try {
    const CObjectTypeManager& types = Global::GetObjectTypeManager();
    const CObjectTypeInfo* own = types.FindByTypeCode(entityType_);
    if (!own || !own->ownerCheck_) return true;
    // Without an owner type there is no table to check: such items are removed through the
    // owner's own child factory.
    if (ownerKey_.code == -1) return false;
    const CBstr ownerTable = types.GetTableName(ownerKey_.code);
    CKxUserSession* session = link_.UserSession();
    if (ownerTable.IsEmpty() || projectData_.IsNull() || !session) return false;
    CComPtr<ICustomizationPermissionChecks> checks;
    if (FAILED(Global::GetPermissionChecks(*projectData_, link_, checks)) || !checks) return false;
    return checks->HasModifyPermission(ownerTable, session->Group());
  } catch (...) {
    return false;
  }
}

HRESULT CBaseFactory::BeforeAddItem() {
  LockGuard guard(*this);
  if (tableName_.Compare(u"CROS_REF") != 0) {
    HRESULT hr = VerifyAddItem();
    if (FAILED(hr)) return hr;
  }
  return RemoveCachedLists(kEmptyFilter);
}

LONG CBaseFactory::NotifyOwner(LONG* event, CBstr& data) {
  if (!event) return E_POINTER;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  // The owner is notified without the factory's lock: it may call back into this factory.
  return projectData_->NotifySubscribers(ownerKey_.code, ownerKey_.id, *event, data, &link_);
}
