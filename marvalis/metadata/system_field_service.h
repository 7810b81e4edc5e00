// CSystemFieldService (coclass SystemFieldService): the project's system fields as a client
// extension asks about them through the link's extension service provider. Each object is bound
// to a copy of the provider's link and reaches the project's system fields through it at each call
// (project_system_fields.h).
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/base_service_provider.h"
#include "metadata_extension_services.h"

class CSystemFieldService : public KxSupportErrorInfoOf<CSystemFieldService>,
                            public IDispatchImpl<ISystemFieldService>,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CBaseServiceProvider {
  KX_COCLASS(CSystemFieldService, SystemFieldService)

  // CSystemFields::GetFieldProperty.
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override;
  // CSystemFields::GetFieldRoot on the system fields' own link: S_FALSE and null without a root.
  HRESULT FieldRoot(BSTR field, IDispatch** root) override;
  // CSystemFields::GetFieldList, the names joined with ";" (empty for no field).
  HRESULT FieldList(BSTR selection, BSTR* names) override;
};

namespace Global {

// A new service bound to a copy of the link, one reference for the caller; E_POINTER for a null
// out.
HRESULT CreateSystemFieldService(const CRemApiLinkXPtr& link, ISystemFieldService** service);

}  // namespace Global
