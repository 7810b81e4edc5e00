/*
 * Answers whether a link's project is a template by having the installed maker create a status
 * object and putting the question to it.
 */
#include "customization/template_policy_status.h"

#include "kx/com/comptr.h"
#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<ITemplatePolicyStatus, const CRemApiLinkXPtr&> g_templatePolicyStatusSlot(
    u"The template policy status is not available.");

}  // namespace

TemplatePolicyStatusMaker SetTemplatePolicyStatusMaker(TemplatePolicyStatusMaker maker) {
  return g_templatePolicyStatusSlot.Install(maker);
}

HRESULT IsTemplateProject(const CRemApiLinkXPtr& link, bool& isTemplate) {
  // Set before anything can fail, so callers see false alongside an error.
  isTemplate = false;
  CComPtr<ITemplatePolicyStatus> status;
  HRESULT hr = g_templatePolicyStatusSlot.Make(link, &status);
  if (FAILED(hr)) return hr;
  // Covers a maker that reports success without delivering an object.
  if (!status) return E_POINTER;
  VARIANT_BOOL answer = VARIANT_FALSE;
  hr = status->IsTemplate(&answer);
  if (FAILED(hr)) return hr;
  isTemplate = answer != VARIANT_FALSE;
  return S_OK;
}

}  // namespace Global
