/*
 * Answers whether the session user may write to a table by passing each question to the project's
 * customization. The maker finds the project data behind the link, gets its permission checks and
 * hands link and checks to one adapter object; `checks` stays empty on any failure.
 */
#include "framework/statement_write_checks_maker.h"

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "framework/customization_access.h"
#include "metadata/table_fields.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

class CustomizationWriteChecks final : public IStatementWriteChecks {
 public:
  // `checks` must not be null, as the members call through it untested; the maker ensures this,
  // since GetPermissionChecks succeeds only with an object.
  CustomizationWriteChecks(const CRemApiLinkXPtr& link, CComPtr<ICustomizationPermissionChecks> checks)
      : link_(link), checks_(std::move(checks)) {}

  HRESULT VerifyAdd(const WCHAR* table) override { return checks_->VerifyAddItem(table, link_.UserSession()); }
  HRESULT VerifyModify(const WCHAR* table) override { return checks_->VerifyModifyItem(table, link_.UserSession()); }
  HRESULT DeleteGrant(const WCHAR* table, CBstr& grant) override {
    grant.Empty();
    // Held as a shared pointer so the metadata stays alive while the property is read.
    const std::shared_ptr<const CTableFields> tables = checks_->TableMetadata();
    if (!tables) return KxMethodError(Global::KxCodeToHResult(KxOLE_E_INITIALIZE), u"Permissions are not initialized.");
    grant = tables->GetTableProperty(table, u"TB_GRANT_DELETE");
    return S_OK;
  }

 private:
  CRemApiLinkXPtr link_;
  CComPtr<ICustomizationPermissionChecks> checks_;
};

}  // namespace

namespace Global {

HRESULT MakeCustomizationStatementWriteChecks(const CRemApiLinkXPtr& link,
                                              std::unique_ptr<IStatementWriteChecks>& checks) {
  checks.reset();
  ProjectDataRef project;
  HRESULT hr = CProjectData::FindForLink(link, project);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationPermissionChecks> permissions;
  hr = GetPermissionChecks(*project, link, permissions);
  if (FAILED(hr)) return hr;
  checks = std::make_unique<CustomizationWriteChecks>(link, std::move(permissions));
  return S_OK;
}

}  // namespace Global
