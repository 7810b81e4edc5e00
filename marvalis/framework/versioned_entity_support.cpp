/*
 * Gives versioned entities their version objects, number and column prefix, with the project's VCS
 * setting as the gate. Outside a version-controlled project the getters answer S_FALSE, a success
 * code, with the out value cleared, so a caller must not take success to mean an object was given.
 * The prefix comes from the entity's own services and does not consult the setting.
 */
#include "framework/versioned_entity_support.h"

#include "connection/project_data.h"
#include "framework/entity_service_makers.h"
#include "framework/kx_base_field.h"
#include "framework_entities.h"
#include "framework_seams.h"
#include "framework_entity_services.h"
#include "kx/com/comptr.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The lock covers only the reading of the reference; the returned copy is then used without this
// guard on the entity.
ProjectDataRef ProjectOf(CKxBaseField& entity) {
  CKxBaseField::LockGuard guard(entity);
  return entity.ProjectData();
}

}  // namespace

bool IsProjectVersionControlled(CKxBaseField& entity) {
  ProjectDataRef project = ProjectOf(entity);
  // An entity without project data counts as not version controlled.
  return !project.IsNull() && project->Settings().VCS();
}

HRESULT CVersionedEntitySupport::get_VersionData(const RefPtr<CKxBaseField>& entity, const CBstr& prefix,
                                                 IDispatch** data, const CRemApiLinkXPtr& link) {
  if (!data) return E_POINTER;
  *data = nullptr;
  if (entity.IsNull()) return E_POINTER;
  if (!IsProjectVersionControlled(*entity)) return S_FALSE;
  return Global::CreateVersionData(link, ProjectOf(*entity), entity, prefix, data);
}

HRESULT CVersionedEntitySupport::get_VC(const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** control,
                                        const CRemApiLinkXPtr& link) {
  if (!control) return E_POINTER;
  *control = nullptr;
  if (entity.IsNull()) return E_POINTER;
  if (!IsProjectVersionControlled(*entity)) return S_FALSE;
  return Global::CreateVersionControl(link, ProjectOf(*entity), entity, prefix, control);
}

HRESULT CVersionedEntitySupport::get_VersionNumber(const RefPtr<CKxBaseField>& entity, const CBstr& prefix,
                                                   LONG* number, const CRemApiLinkXPtr& link) {
  if (!number) return E_POINTER;
  *number = 0;
  if (entity.IsNull()) return E_POINTER;
  if (!IsProjectVersionControlled(*entity)) return S_FALSE;
  CComPtr<IDispatch> data;
  HRESULT hr = get_VersionData(entity, prefix, &data, link);
  if (FAILED(hr)) return hr;
  CComPtr<IVersionData> version;
  // get_VersionData can answer S_FALSE with no object, which FAILED lets through, so the pointer
  // is tested on its own.
  if (!data) return E_NOINTERFACE;
  hr = data->QueryInterface(KxIidOf<IVersionData>(), reinterpret_cast<void**>(&version));
  if (FAILED(hr)) return hr;
  return version->get_VersionNumber(number);
}

HRESULT CVersionedEntitySupport::get_IsViewOnly(VARIANT_BOOL* viewOnly, CKxBaseField& entity) {
  if (!viewOnly) return E_POINTER;
  const bool controlled = IsProjectVersionControlled(entity);
  *viewOnly = controlled ? VARIANT_TRUE : VARIANT_FALSE;
  return controlled ? S_OK : S_FALSE;
}

// E_NOTIMPL means there is no entity or its version control service could not be reached; a
// failure of the service itself comes back as it is. `prefix` changes only for a non-empty text,
// so the caller's value stands otherwise.
HRESULT CVersionedEntitySupport::CheckVersionControl(CKxBaseField* entity, CBstr& prefix) {
  if (!entity) return E_NOTIMPL;
  CComPtr<IKxBaseFieldServices> services;
  if (FAILED(entity->GetEntityServices(&services)) || !services) return E_NOTIMPL;
  CComPtr<IEntityVersionControlService> control;
  if (FAILED(services->QueryInterface(KxIidOf<IEntityVersionControlService>(), reinterpret_cast<void**>(&control))) ||
      !control)
    return E_NOTIMPL;
  BSTR text = nullptr;
  const HRESULT hr = control->GetColumnPrefix(&text);
  if (SUCCEEDED(hr) && text && SysStringLen(text) > 0) prefix = KxBstrText(text);
  SysFreeString(text);
  return hr;
}
