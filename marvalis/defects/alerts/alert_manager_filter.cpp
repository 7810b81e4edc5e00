// The connection-wide manager's operations by filter: the default alert filter text and the
// deletion of the user's alerts by a filter, with the permission it asks first.
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/alerts/alert_manager_part.h"
#include "defects/alerts/alert_record.h"
#include "framework/customization_access.h"
#include "kx/com/combstr.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/table_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr LONG kPermissionsNotInitialized = 5200;

// The one column of the default alert filter, of the ALERT table.
class AlertColumns : public IFilterColumns {
 public:
  // The filter writer gets a table name for any column asked about. Every other property comes
  // back empty.
  CBstr Property(const CBstr&, const WCHAR* property) override {
    return CBstr(property).CompareNoCase(u"SF_TABLE_NAME") == 0 ? CBstr(u"ALERT") : CBstr();
  }
  HRESULT DataType(const CBstr&, LONG& dataType) override {
    dataType = 0;
    return S_OK;
  }
  HRESULT ConvertValue(const CBstr&, CBstr&) override { return S_OK; }
  HRESULT UserGroupName(const CBstr& name, CBstr& storedName) override {
    storedName = name;
    return S_OK;
  }
  bool IsEntityTable(const CBstr&) override { return false; }
};

}  // namespace

// Builds the text from a single AT_ALERT_TYPE condition whose visual and logical values are both
// "2". It needs neither a link nor the cache, so it takes no lock and works before anything is
// loaded.
HRESULT CBaseAlertAndFollowUpManager::GetFilterText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBaseFilter filter;
  CBaseFilter::CFilterRec condition;
  condition.visual = u"2";
  condition.logical = u"2";
  filter.records[CBstr(u"AT_ALERT_TYPE")] = condition;
  AlertColumns columns;
  *text = filter.WriteText(false, nullptr, columns).AllocSysString();
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::DeleteAlertsByFilter(const CBstr& entityType, const CBstr& filter,
                                                           const CRemApiLinkXPtr& link) {
  if (!Global::IsAlertEntityType(entityType)) return ErrorOf(KxOLE_INVALID_PARAM_TYPE, u"Project is not connected.");
  CKxUserSession* session = link.UserSession();
  if (!session) return ErrorOf(KxOLE_DBNOTCONNECTED, u"Project is not connected.");
  try {
    const CBstr& group = session->Group();
    // The permission lookup is skipped when the session bypasses field checks or when the first
    // bit of the group mask is set. Otherwise the project's metadata must be available, or the
    // deletion ends with an error before the server is asked.
    if (!session->FieldCheckBypass() && !Global::HexMaskFirstBitSet(group.GetString())) {
      ProjectDataRef project;
      HRESULT hr = CProjectData::FindForLink(link, project);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationPermissionChecks> checks;
      hr = Global::GetPermissionChecks(*project, link, checks);
      if (FAILED(hr)) return hr;
      const std::shared_ptr<const CTableFields> tables = checks->TableMetadata();
      if (!tables) return ErrorOf(kPermissionsNotInitialized, u"Permissions are not initialized.");
      const CBstr grant = tables->GetTableProperty(u"ALERT", u"TB_GRANT_DELETE");
      // An empty grant on the ALERT table restricts nobody. A filled one must share at least one
      // bit with the user's group mask.
      if (!grant.IsEmpty() && !Global::HexMasksIntersect(grant.GetString(), group.GetString())) {
        return Global::MakeKxError(ITEM_E_NO_REMOVE, kNoPermissionString, source_, iid_);
      }
    }
  } catch (...) {
    // ErrorOfCall rethrows the current exception to find its type, so it may be called only from
    // inside a catch block.
    return ErrorOfCall();
  }
  // Taken only now, so the permission check does not hold up other users of the cache. The server
  // call below does run under it.
  CLockGuard guard(*this);
  CBstr ids;
  try {
    CFRec request;
    request.AddItem(u"IDS", filter.GetString());
    request.AddItem(u"AT_ENTITY_TYPE", entityType.GetString());
    // The request always names the session's user, so the filter is applied together with that
    // user's name and the entity type.
    request.AddItem(u"AT_USER", session->UserName().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"DeleteAlertsByFilter"),
                                              CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(KxBstrText(reply));
    // The server answers with the ids it deleted. A reply without a record leaves ids empty and
    // ends in the same warning as a filter that matched nothing.
    if (answer.ReadRecord() == 1) ids = answer.GetValue(u"IDS");
  } catch (...) {
    return ErrorOfCall();
  }
  if (ids.IsEmpty()) return ErrorOf(KxOLE_WARNING_NO_ALERTS_CLEARED, u"None of the Alerts could be cleared.");
  ProjectDataRef project;
  // The entries in this object's own alertList_ stay as they are. Dropping the project's manager
  // makes the next request to the project start with a new cache. A project that cannot be found
  // does not turn the finished deletion into an error.
  if (SUCCEEDED(CProjectData::FindForLink(link, project)) && !project.IsNull()) project->ReleaseAlertManager();
  return S_OK;
}
