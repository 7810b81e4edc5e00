/*
 * Lists the projects linked to the connected template and runs policy requests against a single
 * project, both as named generic calls through the server link. Listing turns each record of the
 * reply into a status object and ties it to the template's own status, while the two policy
 * properties share one helper that differs only in the function name sent. Create must supply the
 * link and the connection before either path is used.
 */
#include "customization/template_manager.h"

#include "connection_further.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "customization/policy_status.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {


}  // namespace

HRESULT CTemplateManager::Create(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                 CComPtr<CTemplateManager>& manager) {
  CComPtr<CTemplateManager> made;
  const HRESULT hr = KxCreate<CTemplateManager>(&made);
  if (FAILED(hr)) return hr;
  // The caller's pointer changes only once creation has succeeded; it then holds a reference of
  // its own.
  manager = made;
  ObjectLock lock(made.get());
  made->link_ = link;
  made->connection_ = connection;
  return S_OK;
}

LONG CTemplateManager::PolicyAnswerCode(const CBstr& answer) {
  static const WCHAR* const kCodes[] = {u"0", u"1", u"2", u"3", u"4"};
  for (LONG code = 0; code < 5; ++code)
    if (answer.Compare(kCodes[code]) == 0) return code;
  // The comparison is by whole text, so "3" gives 3, while "03" or an empty answer gives 5.
  return 5;
}

HRESULT CTemplateManager::get_LinkedProjects(IList** pVal) {
  return KxMethod(this, "get_LinkedProjects", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Held for the whole call, server round trip included, so other calls that lock this manager
    // wait until the list is complete.
    ObjectLock lock(this);
    CComBSTR reply;
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"GetTemplateLinkedProjects"), CComBSTR(u""), &reply);
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    // The connected template's own status, asked of the connection on the first linked project.
    CComPtr<IPolicyStatus> connectedTemplate;
    CFRec records(CBstr(static_cast<BSTR>(reply), true));
    while (records.ReadRecord() == 1) {
      CComPtr<CPolicyStatus> status;
      hr = CPolicyStatus::Create(link_, connection_, status);
      if (FAILED(hr)) return hr;
      status->LoadFromRecord(records);
      // Asked once and reused: three records cause one get_PolicyStatus call and three
      // SetLinkedTemplate calls. With no records the connection is not touched, so a null
      // connection_ matters only when there is a project to list.
      if (!connectedTemplate) {
        CComPtr<IKxConnection7> connection;
        if (!connection_) return E_POINTER;
        hr = connection_->QueryInterface(KxIidOf<IKxConnection7>(), reinterpret_cast<void**>(&connection));
        if (FAILED(hr)) return hr;
        CComPtr<IDispatch> dispatch;
        hr = connection->get_PolicyStatus(&dispatch);
        if (FAILED(hr)) return hr;
        hr = dispatch->QueryInterface(KxIidOf<IPolicyStatus>(), reinterpret_cast<void**>(&connectedTemplate));
        if (FAILED(hr)) return hr;
      }
      hr = status->SetLinkedTemplate(connectedTemplate);
      if (FAILED(hr)) return hr;
      // The cast by way of IPolicyStatus3 settles which IDispatch of the object goes into the
      // list.
      CComVariant item(static_cast<IDispatch*>(static_cast<IPolicyStatus3*>(status.p)));
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

// Null names are sent as empty text, so both items are present in each request. The method
// argument is the name given to KxMethod; the function argument is what the server is asked to
// run.
HRESULT CTemplateManager::Policy(const char* method, const WCHAR* function, BSTR domain, BSTR project, LONG* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    CFRec request;
    request.AddItem(u"DOMAIN_NAME", domain ? domain : u"");
    request.AddItem(u"PROJECT_NAME", project ? project : u"");
    CComBSTR reply;
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(function), KxComBstr(request.GetRecordString()), &reply);
    *out = PolicyAnswerCode(CBstr(static_cast<BSTR>(reply), true));
    return S_OK;
  });
}

HRESULT CTemplateManager::get_AnalyzePolicy(BSTR DomainName, BSTR ProjectName, LONG* pVal) {
  return Policy("get_AnalyzePolicy", u"AnalyzePolicy", DomainName, ProjectName, pVal);
}

HRESULT CTemplateManager::get_EnforcePolicy(BSTR DomainName, BSTR ProjectName, LONG* pVal) {
  return Policy("get_EnforcePolicy", u"EnforcePolicy", DomainName, ProjectName, pVal);
}
