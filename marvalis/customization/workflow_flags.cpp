/*
 * Holds two script flags and a touched mark behind one object lock, and turns the script flags
 * into the text that the commit sends. The property members all go through Get and Put, which add
 * the error boundary and the lock. IsChanged and the changes text look at the script flags alone,
 * so a put of TRUE followed by a put of FALSE leaves the object touched but unchanged.
 */
#include "customization/workflow_flags.h"

#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

const WCHAR* YesNo(VARIANT_BOOL flag) { return flag != VARIANT_FALSE ? u"Y" : u"N"; }

}  // namespace

void CCustomizationWorkflow::Initialize() {
  ObjectLock lock(this);
  projectScripts_ = templateScripts_ = touched_ = VARIANT_FALSE;
}

void CCustomizationWorkflow::Touch() {
  ObjectLock lock(this);
  touched_ = VARIANT_TRUE;
}

HRESULT CCustomizationWorkflow::InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  ObjectLock lock(this);
  BindCustomization(link, projectKey);
  projectScripts_ = templateScripts_ = touched_ = VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationWorkflow::LoadSection(const CBstr&) { return S_OK; }

HRESULT CCustomizationWorkflow::GetChangesText(CBstr& changes) {
  BSTR text = nullptr;
  const HRESULT hr = GetWorkflowChangesText(&text);
  changes = CBstr(text, false);
  return hr;
}

HRESULT CCustomizationWorkflow::IsSectionChanged(bool& changed) {
  changed = IsChanged();
  return S_OK;
}

// Rebinds the link and the project key but keeps the flags, unlike InitializeSection, which binds
// the same way and then clears them.
void CCustomizationWorkflow::SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  ObjectLock lock(this);
  BindCustomization(link, projectKey);
}

CCustomizationPartDigest* CCustomizationWorkflow::DigestHolder(const WCHAR*) { return nullptr; }

bool CCustomizationWorkflow::IsChanged() {
  ObjectLock lock(this);
  return projectScripts_ != VARIANT_FALSE || templateScripts_ != VARIANT_FALSE;
}

HRESULT CCustomizationWorkflow::GetWorkflowChangesText(BSTR* text) {
  if (!text) return E_NOTIMPL;
  *text = nullptr;
  CBstr changes;
  {
    ObjectLock lock(this);
    // With only the project flag set the record carries "Y" for the project and "N" for the
    // template. With neither set, changes stays empty.
    if (projectScripts_ != VARIANT_FALSE || templateScripts_ != VARIANT_FALSE) {
      CFRec record;
      record.AddItem(u"WF_PROJECT_SCRIPTS_UPDATED", YesNo(projectScripts_));
      record.AddItem(u"WF_TEMPLATE_SCRIPTS_UPDATED", YesNo(templateScripts_));
      changes = record.GetRecordString();
    }
  }
  *text = SysAllocStringLen(changes.GetString(), static_cast<UINT>(changes.GetLength()));
  // SysAllocStringLen returns a non-null string even for length 0, so a null here means a failed
  // allocation and not an empty text.
  return *text ? S_OK : E_OUTOFMEMORY;
}

// The flag comes by reference so that it is read inside the lock and not at the call.
HRESULT CCustomizationWorkflow::Get(const char* method, const VARIANT_BOOL& flag, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = flag;
    return S_OK;
  });
}

HRESULT CCustomizationWorkflow::Put(const char* method, VARIANT_BOOL& flag, VARIANT_BOOL value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    ObjectLock lock(this);
    flag = value;
    // A put of FALSE leaves an earlier touched mark standing.
    if (value != VARIANT_FALSE) touched_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationWorkflow::get_ProjectScriptsUpdated(VARIANT_BOOL* pVal) {
  return Get("get_ProjectScriptsUpdated", projectScripts_, pVal);
}
HRESULT CCustomizationWorkflow::put_ProjectScriptsUpdated(VARIANT_BOOL newVal) {
  return Put("put_ProjectScriptsUpdated", projectScripts_, newVal);
}
HRESULT CCustomizationWorkflow::get_TemplateScriptsUpdated(VARIANT_BOOL* pVal) {
  return Get("get_TemplateScriptsUpdated", templateScripts_, pVal);
}
HRESULT CCustomizationWorkflow::put_TemplateScriptsUpdated(VARIANT_BOOL newVal) {
  return Put("put_TemplateScriptsUpdated", templateScripts_, newVal);
}
HRESULT CCustomizationWorkflow::get_IsTouched(VARIANT_BOOL* pVal) { return Get("get_IsTouched", touched_, pVal); }
