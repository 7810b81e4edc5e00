/*
 * Reaches the checks through the project's customization, keeping only its permissions section;
 * `checks` is emptied first.
 */
#include "framework/permission_checks_of.h"

#include "connection/project_data.h"

namespace Global {

HRESULT GetPermissionChecks(CProjectData& project, const CRemApiLinkXPtr& link,
                            CComPtr<ICustomizationPermissionChecks>& checks) {
  checks.Release();
  IProjectCustomization* root = nullptr;
  CComPtr<IDispatch> section;
  HRESULT hr = project.GetCustomization(link, &root, &section);
  // The root is released before the result is tested, so neither outcome leaks it.
  if (root) root->Release();
  if (FAILED(hr)) return hr;
  if (!section) return E_NOINTERFACE;
  hr = section->QueryInterface(KxIidOf<ICustomizationPermissionChecks>(), reinterpret_cast<void**>(&checks));
  if (FAILED(hr)) return hr;
  return checks ? S_OK : E_NOINTERFACE;
}

}  // namespace Global
