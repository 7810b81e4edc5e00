/*
 * Holds the description of one extension as a COM object whose getters hand out copies of its
 * strings and counted references to its lists. MakeExtensionData copies a description record into
 * ExtensionDataValues, asks the module list for IDispatch and creates the object from both. The
 * dependency list arrives afterwards through SetDependencies. The fields are read and written
 * without a lock, so both steps belong before the object is shared between threads.
 */
#include "connection/extension_data.h"

#include "framework_seams.h"

namespace {

// Each call allocates a new string, which the caller frees with SysFreeString.
HRESULT CopyText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

// An absent object is not an error: the caller gets S_OK with a null pointer and has to test it.
HRESULT CopyObject(IDispatch* object, IDispatch** out) {
  if (!out) return E_POINTER;
  if (object) object->AddRef();
  *out = object;
  return S_OK;
}

}  // namespace

void CExtensionData::Init(const ExtensionDataValues& values, IDispatch* modules) {
  values_ = values;
  modules_ = modules;
}

bool CExtensionData::SetDependsOn(IDispatch* dependencies) {
  // Only a non-null list closes this slot; after a null one dependsOn_ is still empty and a later
  // call can set it.
  if (dependsOn_) return false;
  dependsOn_ = dependencies;
  return true;
}

HRESULT CExtensionData::get_Name(BSTR* pVal) { return CopyText(values_.name, pVal); }
HRESULT CExtensionData::get_DisplayName(BSTR* pVal) { return CopyText(values_.displayName, pVal); }
HRESULT CExtensionData::get_UIDataProviderId(BSTR* pVal) { return CopyText(values_.uiDataProviderId, pVal); }
HRESULT CExtensionData::get_Version(BSTR* pVal) { return CopyText(values_.version, pVal); }
HRESULT CExtensionData::get_ZelDataProviderId(BSTR* pVal) { return CopyText(values_.dataProviderId, pVal); }
HRESULT CExtensionData::get_Modules(IDispatch** pVal) { return CopyObject(modules_, pVal); }
HRESULT CExtensionData::get_RepositoryRoot(BSTR* pVal) { return CopyText(values_.repositoryRoot, pVal); }
HRESULT CExtensionData::get_ZelNetDataProviderName(BSTR* pVal) { return CopyText(values_.netDataProviderName, pVal); }
HRESULT CExtensionData::get_UINetDataProviderName(BSTR* pVal) {
  return CopyText(values_.uiNetDataProviderName, pVal);
}
HRESULT CExtensionData::get_FullVersion(BSTR* pVal) { return CopyText(values_.fullVersion, pVal); }
HRESULT CExtensionData::get_DependsOn(IDispatch** pVal) { return CopyObject(dependsOn_, pVal); }

// IExtensionDataInternal has no QueryInterface, so this is how its holder reaches the object's
// IDispatch.
HRESULT CExtensionData::GetDispatch(IDispatch** data) {
  if (!data) return E_POINTER;
  *data = static_cast<IDispatchImpl<IExtensionData3>*>(this);
  (*data)->AddRef();
  return S_OK;
}

HRESULT CExtensionData::SetDependencies(IList* dependencies) {
  CComPtr<IDispatch> list;
  if (dependencies) dependencies->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&list));
  // S_FALSE is a success code, so a caller testing only FAILED does not notice that a second list
  // was turned down.
  return SetDependsOn(list) ? S_OK : S_FALSE;
}

namespace Global {

HRESULT CreateExtensionData(const ExtensionDataValues& values, IDispatch* modules, CExtensionData** data) {
  return KxCreate<CExtensionData>(data, values, modules);
}

HRESULT MakeExtensionData(const CExtensionDescription& description, IExtensionDataInternal** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  ExtensionDataValues values;
  values.name = description.name;
  values.displayName = description.displayName;
  values.version = description.version;
  values.fullVersion = description.fullVersion;
  values.uiDataProviderId = description.uiDataProviderId;
  values.dataProviderId = description.dataProviderId;
  values.repositoryRoot = description.repositoryRoot;
  values.netDataProviderName = description.netDataProviderName;
  values.uiNetDataProviderName = description.uiNetDataProviderName;
  CComPtr<IDispatch> modules;
  if (description.modules)
    description.modules->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&modules));
  // A raw pointer, because the reference from creation passes straight to the caller; a smart
  // pointer here would release it on return.
  CExtensionData* made = nullptr;
  HRESULT hr = CreateExtensionData(values, modules, &made);
  if (FAILED(hr)) return hr;
  *data = made;  // the caller's reference
  return S_OK;
}

}  // namespace Global
