// The purges' rights: deleting rows of a table and changing the status of test instances.
#include "connection/action_permission.h"
#include "connection/customization_maker.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/purge_rights.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNoPurgeRightText = 362;

[[noreturn]] void RaiseNoPurgeRight() {
  throw CGenException(ITEM_E_NO_REMOVE, CBstrFromResourceId(kNoPurgeRightText).GetString());
}

// Used for the steps that read the rights, so that a failed read surfaces with its own code and
// error object instead of looking like a refusal.
void RaiseIfPurgeRightUnread(HRESULT hr) {
  if (FAILED(hr)) {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);
  }
}

}  // namespace

namespace Global {

// Returns normally when deletion is allowed and raises otherwise. The login's bypass or the first
// bit of the group mask settles it at once; after that the table's TB_GRANT_DELETE mask is
// compared with the user's group mask.
void RaiseUnlessTableDeleteAllowed(const CRemApiLinkXPtr& link, const WCHAR* table) {
  CKxUserSession* session = link.UserSession();
  CLoginInfo* login = link.LoginInfo();
  if (!session || !login)
    throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
  ProjectDataRef project;
  RaiseIfPurgeRightUnread(CProjectData::FindForLink(link, project));
  CComPtr<IProjectCustomization> customization;
  // Read before the bypass test, so a customization that cannot be obtained raises for every user,
  // including those who would pass without a grant.
  RaiseIfPurgeRightUnread(project->GetCustomization(link, &customization));
  if (login->FieldCheckBypass() || Global::HexMaskFirstBitSet(session->Group())) return;
  CComBSTR grant;
  RaiseIfPurgeRightUnread(customization->GetTableProperty(table, u"TB_GRANT_DELETE", &grant));
  if (grant.Length() == 0) return;
  // One group bit in common with the grant is enough; the masks need not be equal.
  if (!Global::HexMasksIntersect(grant, session->Group())) RaiseNoPurgeRight();
}

void RaiseUnlessTestInstanceStatusAllowed(const CRemApiLinkXPtr& link) {
  // Zero means refused, and the refusal is the same error as for a table, so callers cannot tell
  // from it which of the purge rights is lacking.
  if (Global::IsActionPermittedForUser(link, CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS")) == 0) RaiseNoPurgeRight();
}

}  // namespace Global

void CKxConnection::CheckDeleteRight(const WCHAR* table) { Global::RaiseUnlessTableDeleteAllowed(link_, table); }

void CKxConnection::CheckTestInstanceRight() { Global::RaiseUnlessTestInstanceStatusAllowed(link_); }
