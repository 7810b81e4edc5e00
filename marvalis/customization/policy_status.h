// CPolicyStatus (coclass PolicyStatus): the template policy state of one project, as the server
// reports it ("GetPolicyStatus"): whether it is a template, its customization and template
// versions, when the template's policy was last propagated to it and verified against it, whether
// propagation is blocked, its users, and the status of its linked template. Nothing is kept
// locally beyond the last load.
//
// Threads: every member takes the object's lock (its critical section), server calls included.
#pragma once

#include <map>

#include "connection/kx_base.h"
#include "connection_further.h"
#include "customization_policy.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;
class CProjectUser;

class CPolicyStatus : public IDispatchImpl<IPolicyStatus3>,
                      public KxSupportErrorInfoOf<CPolicyStatus>,
                      public CKxBase,
                      public IPersistInternal,
                      public IPolicyStatusInternal,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CPolicyStatus> {
  KX_COCLASS(CPolicyStatus, PolicyStatus)

 public:
  // How many users a load asks for (LOAD_USERS "NO", "ALL", "ADMINS").
  enum UsersMode : LONG { kNoUsers = 0, kAllUsers = 1, kAdministrators = 2 };

  CPolicyStatus();
  ~CPolicyStatus() override;

  // A new status holding a copy of the link and the connection, not loaded.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                      CComPtr<CPolicyStatus>& status);

  // Resets the status to its defaults and reads the record's items into it (raises).
  void LoadFromRecord(const CFRec& record);

  // ---- IPolicyStatus3 ----
  HRESULT get_DomainName(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_BlockPolicyUpdate(VARIANT_BOOL* pVal) override;
  // "BlockPolicyUpdate"; the flag changes only when the request succeeded.
  HRESULT put_BlockPolicyUpdate(VARIANT_BOOL newVal) override;
  HRESULT get_PolicyUpdateBlockComment(BSTR* pVal) override;
  // "SetBlockPolicyUpdateComment"; the comment changes only when the request succeeded.
  HRESULT put_PolicyUpdateBlockComment(BSTR newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsUpToDate(VARIANT_BOOL* pVal) override;
  HRESULT get_LastPropagationTime(DATE* pVal) override;
  HRESULT get_LastPropagationReport(BSTR* pVal) override;
  HRESULT get_VerificationStatus(LONG* pVal) override;
  HRESULT get_LastVerificationTime(DATE* pVal) override;
  HRESULT get_LastVerificationReport(BSTR* pVal) override;
  // Loads the administrators first ("ADMINS"), on the next call every user ("ALL"), then nothing.
  HRESULT get_Administrators(IList** pVal) override;
  HRESULT get_LinkedTemplate(IPolicyStatus** pVal) override;
  HRESULT Refresh() override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;

  // ---- IPersistInternal: the connected project's status, without users ----
  HRESULT Load() override;

  // ---- IPolicyStatusInternal ----
  HRESULT SetLinkedTemplate(IPolicyStatus* Template) override;
  HRESULT CustomizationVersion(LONG* Version) override;

 private:
  void Reset();
  // "GetPolicyStatus" for the domain and project (both sent only when both are given).
  void LoadFromServer(const CBstr& domain, const CBstr& project, LONG usersMode);
  LONG LinkedTemplateVersion();
  HRESULT Text(const char* method, const CBstr& text, BSTR* out);
  HRESULT Time(const char* method, const CBstr& text, DATE* out);
  HRESULT Report(const char* method, const WCHAR* type, BSTR* out);
  // The request's DOMAIN_NAME, PROJECT_NAME and one more item; the reply handed back.
  CBstr Send(const WCHAR* function, const WCHAR* name, const WCHAR* value);

  CBstr domainName_;
  CBstr projectName_;
  VARIANT_BOOL blocked_ = VARIANT_FALSE;
  CBstr blockComment_;
  CBstr lastPropagation_;
  CBstr lastVerification_;
  VARIANT_BOOL active_ = VARIANT_FALSE;
  CBstr projectType_;
  VARIANT_BOOL template_ = VARIANT_FALSE;
  LONG customizationVersion_ = -1;
  LONG appliedTemplateVersion_ = -1;
  LONG verifiedProjectVersion_ = -1;
  LONG verifiedTemplateVersion_ = -1;
  VARIANT_BOOL verifiedWithWarnings_ = VARIANT_FALSE;
  VARIANT_BOOL hasLinkedTemplate_ = VARIANT_FALSE;
  CComPtr<IPolicyStatus> linkedTemplate_;
  // The object behind linkedTemplate_ when this status made it (and loads it from its records);
  // null when the template was handed in.
  CPolicyStatus* linkedObject_ = nullptr;
  std::map<LONG, CComPtr<CProjectUser>> users_;
  CComPtr<IKxConnection4> connection_;
  LONG usersMode_ = kNoUsers;
};
