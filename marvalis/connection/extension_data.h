// CExtensionData (coclass ExtensionData): the description of one client extension of a project
// as the connection lists the project's extensions. It is filled once, before it is handed out,
// and only read afterwards: every property is a copy (the two lists with a new reference).
#pragma once

#include "connection/extension_data_maker.h"
#include "connection_extension_data.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

// What an extension record of the server says about one extension.
struct ExtensionDataValues {
  CBstr name;                  // EXTENSION_NAME
  CBstr displayName;           // EXTENSION_DISPLAY_NAME
  CBstr version;               // EXTENSION_VERSION
  CBstr fullVersion;           // EXTENSION_FULL_VERSION
  CBstr uiDataProviderId;      // EXTENSION_UI_DATA_PROVIDER_ID
  CBstr dataProviderId;        // EXTENSION_ZEL_DATA_PROVIDER_ID
  CBstr repositoryRoot;        // EXTENSION_REPOSITORY_ROOT
  CBstr netDataProviderName;   // EXTENSION_ZEL_NET_DATA_PROVIDER_NAME
  CBstr uiNetDataProviderName; // EXTENSION_UI_NET_DATA_PROVIDER_NAME
};

class CExtensionData : public KxSupportErrorInfoOf<CExtensionData>,
                       public IDispatchImpl<IExtensionData3>,
                       public IExtensionDataInternal,
                       public CComObjectRootEx<CComMultiThreadModel> {
  KX_COCLASS(CExtensionData, ExtensionData)

  // The creation step: fills the description; modules (the extension's module objects) may be null.
  void Init(const ExtensionDataValues& values, IDispatch* modules);
  // The extensions it depends on; false (nothing changed) when it has a list already.
  bool SetDependsOn(IDispatch* dependencies);
  const ExtensionDataValues& Values() const { return values_; }

  // IExtensionDataInternal: what the connection's extension list needs of a made description.
  HRESULT GetDispatch(IDispatch** data) override;
  HRESULT SetDependencies(IList* dependencies) override;

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_DisplayName(BSTR* pVal) override;
  HRESULT get_UIDataProviderId(BSTR* pVal) override;
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_ZelDataProviderId(BSTR* pVal) override;
  HRESULT get_Modules(IDispatch** pVal) override;
  HRESULT get_RepositoryRoot(BSTR* pVal) override;
  HRESULT get_ZelNetDataProviderName(BSTR* pVal) override;
  HRESULT get_UINetDataProviderName(BSTR* pVal) override;
  HRESULT get_FullVersion(BSTR* pVal) override;
  HRESULT get_DependsOn(IDispatch** pVal) override;

 private:
  ExtensionDataValues values_;
  CComPtr<IDispatch> modules_;
  CComPtr<IDispatch> dependsOn_;
};

namespace Global {

// A new description filled with the values and the module list, one reference for the caller.
HRESULT CreateExtensionData(const ExtensionDataValues& values, IDispatch* modules, CExtensionData** data);

// The extension-data maker the module installs for the connection's GetExtensions: a new
// description of the record's values and modules, one reference for the caller.
HRESULT MakeExtensionData(const CExtensionDescription& description, IExtensionDataInternal** data);

}  // namespace Global
