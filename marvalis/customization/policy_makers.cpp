/*
 * Builds the policy objects and hands each to its caller as a COM pointer with one reference for
 * the caller to release. Two makers create an object from the link and the connection. The third
 * walks from the link to its connection, asks that for its policy status and wraps the answer so
 * that just the template question stays visible. A failing step returns its HRESULT.
 */
#include "customization/policy_makers.h"

#include <atomic>

#include "connection/link_connection.h"
#include "connection/remapi_context.h"
#include "connection_further.h"
#include "customization/policy_status.h"
#include "customization/template_manager.h"
#include "customization/template_policy_status.h"
#include "runtime/errors/make_error.h"

namespace {

// Starts with the count at 1, the caller's reference, and forwards each question to the held
// status, so the answer follows later loads.
class CTemplateQuestion final : public ITemplatePolicyStatus {
 public:
  explicit CTemplateQuestion(IPolicyStatus* status) : status_(status) {}
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The result is kept in left because count_ is gone once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT IsTemplate(VARIANT_BOOL* isTemplate) override { return status_->get_IsTemplate(isTemplate); }

 private:
  ~CTemplateQuestion() override = default;
  std::atomic<ULONG> count_{1};
  CComPtr<IPolicyStatus> status_;
};

}  // namespace

namespace Global {

HRESULT MakePolicyStatus(const CRemApiLinkXPtr& link, IKxConnection4* connection, IPolicyStatus** status) {
  CComPtr<CPolicyStatus> made;
  // A failure returns with *status unwritten; on success the added reference outlives the release
  // of made at the end.
  const HRESULT hr = CPolicyStatus::Create(link, connection, made);
  if (FAILED(hr)) return hr;
  *status = static_cast<IPolicyStatus3*>(made.p);
  (*status)->AddRef();
  return S_OK;
}

HRESULT MakeTemplateManager(const CRemApiLinkXPtr& link, IKxConnection4* connection, ITemplateManager** manager) {
  CComPtr<CTemplateManager> made;
  const HRESULT hr = CTemplateManager::Create(link, connection, made);
  if (FAILED(hr)) return hr;
  *manager = made;
  (*manager)->AddRef();
  return S_OK;
}

HRESULT MakeConnectionTemplatePolicyStatus(const CRemApiLinkXPtr& link, ITemplatePolicyStatus** status) {
  if (!status) return E_POINTER;
  *status = nullptr;
  ILinkConnection* owner = link.Context() ? link.Context()->Connection() : nullptr;
  if (!owner) return MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  CComPtr<IDispatch> connectionObject;
  HRESULT hr = owner->ConnectionObject(&connectionObject);
  if (FAILED(hr)) return hr;
  CComPtr<IKxConnection7> connection;
  hr = connectionObject->QueryInterface(KxIidOf<IKxConnection7>(), reinterpret_cast<void**>(&connection));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> dispatch;
  hr = connection->get_PolicyStatus(&dispatch);
  if (FAILED(hr)) return hr;
  CComPtr<IPolicyStatus> policy;
  hr = dispatch->QueryInterface(KxIidOf<IPolicyStatus>(), reinterpret_cast<void**>(&policy));
  if (FAILED(hr)) return hr;
  *status = new CTemplateQuestion(policy);
  return S_OK;
}

}  // namespace Global
