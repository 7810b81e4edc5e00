/*
 * Finds a project's customization root by its key and returns the root's ICustomization.
 */
#include "customization/project_customization.h"

#include "connection/customization_maker.h"
#include "connection/project_data.h"

namespace Global {

HRESULT CustomizationOfProject(const CBstr& projectKey, CComPtr<ICustomization>& customization) {
  customization = nullptr;
  IProjectCustomization* root = nullptr;
  HRESULT hr = CProjectData::GetCustomizationByKey(projectKey, &root);
  if (FAILED(hr)) return hr;
  if (!root) return E_FAIL;
  CComPtr<IDispatch> dispatch;
  hr = root->GetDispatch(&dispatch);
  // Released before hr is tested, so that the reference from the lookup is also given back when
  // GetDispatch fails.
  root->Release();
  if (FAILED(hr)) return hr;
  if (!dispatch) return E_FAIL;
  return dispatch->QueryInterface(KxIidOf<ICustomization>(), reinterpret_cast<void**>(&customization));
}

}  // namespace Global
