// CVCS: the type, permission, lock and state checks that run before a request is sent.
#include "KxAPIOLELib_fwd.h"
#include "connection/action_permission.h"
#include "connection/project_data.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "metadata/object_type_manager.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "metadata/table_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "testplan/vcs/vcs.h"

namespace {

// Decides, before a request goes out, whether the session may perform a version control operation
// on the object, and builds the error answered when it may not. CheckChange chains the type check
// and the edit check; the add and delete checks stand apart and look the project up again through
// the link. Refusals go through Fail, so they carry this coclass and IVCS2 as their source. The
// checks change no member of the object.
constexpr UINT kNoActionText = 238;       // "The specified action does not exist."
constexpr UINT kNoRemoveText = 362;       // "You do not have the required permissions to execute this action."

}  // namespace

// A table name the type manager does not know gives -1, which no caller takes for a test, so
// CheckType refuses it like any other foreign type.
LONG CVCS::TypeCode() const {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(id_->GetType().GetString());
  return type ? type->entityType_ : -1;
}

CBstr CVCS::SessionUser() const {
  CKxUserSession* session = link_.UserSession();
  return session ? session->UserName() : CBstr();
}

HRESULT CVCS::Fail(LONG code, UINT stringId) {
  return Global::MakeKxError(code, stringId, GetObjectCLSID(), KxIidOf<IVCS2>());
}

HRESULT CVCS::StateError(UINT stringId) { return Fail(KxOLE_GENERROR, stringId); }

// The holder's name comes from the cached lockHolder_, with no request, so the message is only as
// current as the last state applied to the object.
HRESULT CVCS::LockError() {
  return Global::MakeFormatKxError(KxOLE_GENERROR, kLockedByString, lockHolder_.GetString(), u"");
}

HRESULT CVCS::CheckType() {
  if (TypeCode() != 10) return Fail(KxOLE_INVALID_REQUEST, kNoActionText);
  return S_OK;
}

// One permitted active field is enough. A failed lookup of the fields or of their list falls
// through to the refusal, so missing metadata denies the edit.
HRESULT CVCS::CheckEditPermission(const WCHAR* table) {
  CComPtr<CSystemFields> fields;
  if (SUCCEEDED(Global::GetProjectSystemFields(link_, fields)) && fields) {
    CFRec selection;
    selection.AddItem(u"SF_TABLE_NAME", table);
    selection.AddItem(u"SF_IS_ACTIVE", u"Y");
    selection.WriteRecord();
    CBstrList names;
    if (SUCCEEDED(fields->GetFieldList(CBstr(selection.Buffer()), names))) {
      for (const CBstr& name : names) {
        // A user who may change TS_STEPS and nothing else is refused.
        if (name.CompareNoCase(u"TS_STEPS") == 0) continue;
        if (Global::IsActionPermittedForUser(link_, CBstr(table), name) != 0) return S_OK;
      }
    }
  }
  return Fail(FIELD_E_NO_PERMISSION, kNoCustomizationPermissionString);
}

// The type goes first, so an object that is not a test gets the type error whatever the user's
// permissions are.
HRESULT CVCS::CheckChange() {
  const HRESULT hr = CheckType();
  if (FAILED(hr)) return hr;
  return CheckEditPermission(u"TEST");
}

HRESULT CVCS::CheckAddPermission() {
  ProjectDataRef project;
  // A failed project lookup keeps its own code; failures after it become TEST_E_CREATE.
  HRESULT hr = CProjectData::FindForLink(link_, project);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationPermissionChecks> checks;
  hr = Global::GetPermissionChecks(*project, link_, checks);
  if (SUCCEEDED(hr)) hr = checks->VerifyAddItem(u"TEST", link_.UserSession());
  if (FAILED(hr)) return Fail(TEST_E_CREATE, kNoCustomizationPermissionString);
  return S_OK;
}

HRESULT CVCS::CheckDeletePermission() {
  CKxUserSession* session = link_.UserSession();
  // The session supplies the group mask tested below, so without one nothing can be decided.
  if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GetObjectCLSID(), KxIidOf<IVCS2>());
  const CBstr& group = session->Group();
  // Either condition grants the deletion before any project metadata is loaded.
  if (session->FieldCheckBypass() || Global::HexMaskFirstBitSet(group.GetString())) return S_OK;
  ProjectDataRef project;
  HRESULT hr = CProjectData::FindForLink(link_, project);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationPermissionChecks> checks;
  hr = Global::GetPermissionChecks(*project, link_, checks);
  if (FAILED(hr)) return Fail(TEST_E_DELETE, kNoCustomizationPermissionString);
  const std::shared_ptr<const CTableFields> tables = checks->TableMetadata();
  // Absent table metadata leaves the grant mask empty, and an empty mask refuses.
  const CBstr grant = tables ? tables->GetTableProperty(u"TEST", u"TB_GRANT_DELETE") : CBstr();
  if (!grant.IsEmpty() && Global::HexMasksIntersect(grant.GetString(), group.GetString())) return S_OK;
  if (!grant.IsEmpty()) static_cast<void>(Fail(ITEM_E_NO_REMOVE, kNoRemoveText));
  return Fail(TEST_E_DELETE, kNoCustomizationPermissionString);
}
