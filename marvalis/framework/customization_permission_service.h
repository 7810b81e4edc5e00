// CCustomizationPermissionService (coclass CustomizationPermissionService): the permission checks
// of the project's customization, run for the user of the service's link, as the extension
// service provider hands them to client extensions. Each member forwards to the checks the
// entity framework runs itself (customization/permission_checks.h); a refusal is the checks'
// failure with its error information, 1021 when the link has no connected project.
//
// CanModifyField runs the field check on the entity's own data object, which it finds in the
// project's object cache under the entity's key and type, and only when that data object belongs to
// the very entity object given: an object that is not an entity of the link's project (or whose
// data object the cache no longer holds) is refused with E_INVALIDARG, never checked on a guess.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/base_service_provider.h"
#include "metadata_extension_services.h"

class CCustomizationPermissionService : public KxSupportErrorInfoOf<CCustomizationPermissionService>,
                                        public IDispatchImpl<ICustomizationPermissionService>,
                                        public CComObjectRootEx<CComMultiThreadModel>,
                                        public CBaseServiceProvider {
  KX_COCLASS(CCustomizationPermissionService, CustomizationPermissionService)

  HRESULT VerifyAddItem(BSTR tableName) override;
  HRESULT VerifyRemoveItem(BSTR tableName, IDispatch* entity) override;
  HRESULT FieldOwner(BSTR tableName, IDispatch* field, BSTR* owner) override;
  HRESULT CanModifyField(IDispatch* entity, BSTR fieldName, BSTR currentValue, BSTR newValue) override;
};

namespace Global {

// A new service bound to a copy of the link, one reference for the caller; the maker the module
// installs into the extension service provider.
HRESULT CreateCustomizationPermissionService(const CRemApiLinkXPtr& link, ICustomizationPermissionService** service);

}  // namespace Global
