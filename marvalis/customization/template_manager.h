// CTemplateManager (coclass TemplateManager): what the connected template project does with the
// projects linked to it: lists their policy statuses, and asks the server to analyse (verify) or
// enforce (propagate) the template's policy on one of them. It keeps the link and the connection,
// nothing else.
#pragma once

#include "connection/kx_base.h"
#include "connection_further.h"
#include "customization_policy.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

class CTemplateManager : public IDispatchImpl<ITemplateManager>,
                         public KxSupportErrorInfoOf<CTemplateManager>,
                         public CKxBase,
                         public IPersistInternal,
                         public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CTemplateManager> {
  KX_COCLASS(CTemplateManager, TemplateManager)

 public:
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                      CComPtr<CTemplateManager>& manager);

  // "GetTemplateLinkedProjects": one new status per record of the answer, in answer order, each
  // with the connection's policy status as its linked template.
  HRESULT get_LinkedProjects(IList** pVal) override;
  // "AnalyzePolicy" and "EnforcePolicy" for the project: the answers "0" to "4" as numbers, any
  // other answer 5.
  HRESULT get_AnalyzePolicy(BSTR DomainName, BSTR ProjectName, LONG* pVal) override;
  HRESULT get_EnforcePolicy(BSTR DomainName, BSTR ProjectName, LONG* pVal) override;

  // The manager reads everything when asked; its load step has nothing to fetch.
  HRESULT Load() override { return S_OK; }

  // The code of an analysis or enforcement answer.
  static LONG PolicyAnswerCode(const CBstr& answer);

 private:
  HRESULT Policy(const char* method, const WCHAR* function, BSTR domain, BSTR project, LONG* out);

  CComPtr<IKxConnection4> connection_;
};
