#include "runtime/xml/warning_info.h"

#include <string>

#include "kx/bstr.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

CWarningInfo::CWarningInfo() = default;

CWarningInfo::~CWarningInfo() {
  if (m_caller) m_caller->Release();
}

HRESULT CWarningInfo::SetWarning(LONG WarningCode, BSTR WarningDescription, IUnknown* pCaller) {
  CBstr description(WarningDescription ? WarningDescription : u"");
  if (pCaller) pCaller->AddRef();
  IUnknown* previous;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_code = WarningCode;
    m_description = description;
    previous = m_caller;
    m_caller = pCaller;
  }
  // Released outside the lock: the caller's destruction may well use the mailbox itself.
  if (previous) previous->Release();
  return S_OK;
}

HRESULT CWarningInfo::SetWarningFromFrec(BSTR WarningFrec, IUnknown* pCaller) {
  CFRec outer;
  if (!outer.OpenText(WarningFrec ? WarningFrec : u"")) return E_OUTOFMEMORY;
  outer.ReadRecord();
  if (!outer.IsAttribute(u"WARNINGS")) return S_OK;
  const WCHAR* warnings = outer.GetValue(u"WARNINGS");
  CFRec inner;
  if (!inner.OpenText(warnings ? warnings : u"")) return E_OUTOFMEMORY;
  if (inner.ReadRecord() != 1) return S_OK;
  const WCHAR* codeText = inner.GetValue(u"CODE");
  const LONG code = codeText ? NAuxiliary::StringToLong(codeText) : 0;
  const WCHAR* descriptionText = inner.GetValue(u"DESCRIPTION");
  CBstr description(descriptionText ? descriptionText : u"");
  OutputDebugStringW(
      KxFormat(u"Found warning Number %d, Message '%s'", static_cast<int>(code), description.GetString()).c_str());
  return SetWarning(code, description, pCaller);
}

HRESULT CWarningInfo::WarningExists(VARIANT_BOOL* pExists) {
  if (!pExists) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pExists = m_code != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CWarningInfo::GetWarning(LONG* pWarningCode, BSTR* pWarningDescription) {
  if (!pWarningCode) return E_POINTER;
  *pWarningCode = 0;
  if (!pWarningDescription) return E_POINTER;
  *pWarningDescription = nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_description.IsEmpty()) {
    *pWarningDescription = SysAllocStringLen(m_description.GetString(), static_cast<UINT>(m_description.GetLength()));
    if (!*pWarningDescription) return E_OUTOFMEMORY;
  }
  *pWarningCode = m_code;
  return S_OK;
}

HRESULT CWarningInfo::GetCaller(IUnknown** ppCaller) {
  if (!ppCaller) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *ppCaller = m_caller;
  if (m_caller) m_caller->AddRef();
  return S_OK;
}

HRESULT CWarningInfo::ClearWarning() {
  IUnknown* previous;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_code = 0;
    m_description = CBstr();
    previous = m_caller;
    m_caller = nullptr;
  }
  if (previous) previous->Release();
  return S_OK;
}
