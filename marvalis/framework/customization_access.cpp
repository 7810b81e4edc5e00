/*
 * Reaches a project's customization in three ways, each starting from
 * CProjectData::GetCustomization. The customization object comes from the root's GetDispatch, the
 * default subtype is found by walking from that object through its types section, and the
 * permission checks are queried from the section that the root lookup hands back. Output
 * parameters are cleared first, so an early failure leaves them empty.
 */
#include "framework/customization_access.h"

#include "connection/project_data.h"
#include "customization_root.h"
#include "customization_types.h"

namespace Global {

HRESULT GetCustomizationObject(CProjectData& project, const CRemApiLinkXPtr& link,
                               CComPtr<IDispatch>& customization) {
  customization.Release();
  IProjectCustomization* root = nullptr;
  HRESULT hr;
  {
    // The braces end the lock before GetDispatch runs, so only fetching the root happens under it.
    CProjectData::DataLock projectLock(project);
    hr = project.GetCustomization(link, &root);
  }
  if (FAILED(hr)) return hr;
  hr = root->GetDispatch(&customization);
  root->Release();
  return hr;
}

HRESULT GetDefaultSubtypeId(CProjectData& project, const CRemApiLinkXPtr& link, const CBstr& table,
                            CBstr& subtypeId) {
  subtypeId.Empty();
  CComPtr<IDispatch> customization;
  HRESULT hr = GetCustomizationObject(project, link, customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> withTypes;
  if (!customization ||
      FAILED(customization->QueryInterface(KxIidOf<ICustomization3>(), reinterpret_cast<void**>(&withTypes))) ||
      !withTypes) {
    return E_NOINTERFACE;
  }
  CComPtr<IDispatch> section;
  hr = withTypes->get_Types(&section);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationTypes> types;
  if (!section || FAILED(section->QueryInterface(KxIidOf<ICustomizationTypes>(), reinterpret_cast<void**>(&types))) ||
      !types) {
    return E_NOINTERFACE;
  }
  CComPtr<ICustomizationSubtype> subtype;
  hr = types->GetDefaultSubtype(CBstr(table), &subtype);
  if (FAILED(hr)) return hr;
  if (!subtype) return S_OK;
  BSTR id = nullptr;
  hr = subtype->get_ID(&id);
  // A null ID reads as empty text. The BSTR is freed before hr is returned, so also when get_ID
  // failed.
  subtypeId = CBstr(id ? id : u"");
  SysFreeString(id);
  return hr;
}

HRESULT GetPermissionChecks(CProjectData& project, const CRemApiLinkXPtr& link,
                            CComPtr<ICustomizationPermissionChecks>& checks) {
  checks.Release();
  IProjectCustomization* root = nullptr;
  CComPtr<IDispatch> section;
  HRESULT hr = project.GetCustomization(link, &root, &section);
  // Only the section is used, so the root's reference is given back before the result is examined,
  // on success and failure alike.
  if (root) root->Release();
  if (FAILED(hr)) return hr;
  if (!section) return E_NOINTERFACE;
  hr = section->QueryInterface(KxIidOf<ICustomizationPermissionChecks>(), reinterpret_cast<void**>(&checks));
  if (FAILED(hr)) return hr;
  return checks ? S_OK : E_NOINTERFACE;
}

}  // namespace Global
