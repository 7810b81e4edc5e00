/*
 * Leads from a link to its project data and on to the system fields, and turns each way this can
 * fail into a published error. FindProject is the shared first step of both entry points; callers
 * that work with exceptions pass the failed result on to RaisePublishedError.
 */
#include "metadata/project_system_fields.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr UINT kNotConnectedText = 134;        // "Project is not connected."
constexpr UINT kInvalidProjectDataText = 219;  // "Invalid project data pointer."

HRESULT InvalidProjectData() { return Global::MakeKxError(KxOLE_INTERNAL, kInvalidProjectDataText, GUID_NULL, GUID_NULL); }

HRESULT FindProject(const CRemApiLinkXPtr& link, ProjectDataRef& data) {
  // The session is tested first, so a link without one reports "not connected" and not an invalid
  // project.
  if (!link.UserSession()) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, kNotConnectedText, GUID_NULL, GUID_NULL);
  if (FAILED(CProjectData::FindForLink(link, data)) || !data.Get()) return InvalidProjectData();
  return S_OK;
}

}  // namespace

namespace Global {

HRESULT CheckLinkProject(const CRemApiLinkXPtr& link) {
  ProjectDataRef data;
  return FindProject(link, data);
}

HRESULT GetProjectSystemFields(const CRemApiLinkXPtr& link, CComPtr<CSystemFields>& fields) {
  // Emptied first, so no failure leaves an old object with the caller.
  fields.Release();
  ProjectDataRef data;
  HRESULT hr = FindProject(link, data);
  if (FAILED(hr)) return hr;
  IProjectSystemFields* held = nullptr;
  hr = data->SystemFields(link, &held);
  if (FAILED(hr)) return hr;
  if (!held) return InvalidProjectData();
  CSystemFields* object = dynamic_cast<CSystemFields*>(held);
  if (!object) {
    // The call handed over a counted reference; on success Attach takes it without counting again,
    // so here it must be given back.
    held->Release();
    return InvalidProjectData();
  }
  fields.Attach(object);
  return S_OK;
}

void RaisePublishedError(HRESULT hr) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the information off the thread, so this must run on the failing thread
  // before another call replaces it; the exception then owns the pointer.
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info);
}

}  // namespace Global
