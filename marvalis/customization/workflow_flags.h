// CCustomizationWorkflow (coclass CustomizationWorkflow): the workflow flags of a project, which
// tell the commit that the project's or the template's workflow scripts changed. A put of TRUE
// also marks the object touched; nothing clears the touched mark but a new Initialize. Every
// member takes the object's lock.
#pragma once

#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization_workflow.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

class CCustomizationWorkflow : public IDispatchImpl<ICustomizationWorkflow>,
                               public ICustomizationWorkflow_Touch,
                               public KxSupportErrorInfoOf<CCustomizationWorkflow>,
                               public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CCustomizationWorkflow>,
                               public CCustomizationBase,
                               public CCustomizationSection {
  KX_COCLASS(CCustomizationWorkflow, CustomizationWorkflow)

  // All three flags FALSE.
  void Initialize();

  // The section contract. The flags travel only towards the server: they have no section text
  // (LoadSection takes none and changes nothing) and no digest; InitializeSection clears them.
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  HRESULT LoadSection(const CBstr& sectionText) override;
  // GetWorkflowChangesText as a text.
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;
  // Marks the object touched.
  virtual void Touch();

  // The commit's item: one record with WF_PROJECT_SCRIPTS_UPDATED and WF_TEMPLATE_SCRIPTS_UPDATED
  // ("Y" or "N") when either scripts flag is set, else an empty text (never null). A null
  // out-parameter gives E_NOTIMPL.
  [[nodiscard]] HRESULT GetWorkflowChangesText(BSTR* text);
  // True when either scripts flag is set.
  bool IsChanged();

  HRESULT get_ProjectScriptsUpdated(VARIANT_BOOL* pVal) override;
  HRESULT put_ProjectScriptsUpdated(VARIANT_BOOL newVal) override;
  HRESULT get_TemplateScriptsUpdated(VARIANT_BOOL* pVal) override;
  HRESULT put_TemplateScriptsUpdated(VARIANT_BOOL newVal) override;
  HRESULT get_IsTouched(VARIANT_BOOL* pVal) override;

 private:
  HRESULT Get(const char* method, const VARIANT_BOOL& flag, VARIANT_BOOL* out);
  HRESULT Put(const char* method, VARIANT_BOOL& flag, VARIANT_BOOL value);

  VARIANT_BOOL projectScripts_ = VARIANT_FALSE;
  VARIANT_BOOL templateScripts_ = VARIANT_FALSE;
  VARIANT_BOOL touched_ = VARIANT_FALSE;
};
