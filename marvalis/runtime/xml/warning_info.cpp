#include "runtime/xml/warning_info.h"

#include <string>

#include "kx/bstr.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

CWarningInfo::CWarningInfo() = default;

CWarningInfo::~CWarningInfo() {
  if (caller_) caller_->Release();
}

HRESULT CWarningInfo::SetWarning(LONG WarningCode, BSTR WarningDescription, IUnknown* pCaller) {
  CBstr description(WarningDescription ? WarningDescription : u"");
  if (pCaller) pCaller->AddRef();
  IUnknown* previous;
  {
    std::lock_guard<std::mutex> guard(lock_);
    code_ = WarningCode;
    description_ = description;
    previous = caller_;
    caller_ = pCaller;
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
  std::lock_guard<std::mutex> guard(lock_);
  *pExists = code_ != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CWarningInfo::GetWarning(LONG* pWarningCode, BSTR* pWarningDescription) {
  if (!pWarningCode) return E_POINTER;
  *pWarningCode = 0;
  if (!pWarningDescription) return E_POINTER;
  *pWarningDescription = nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  if (!description_.IsEmpty()) {
    *pWarningDescription = SysAllocStringLen(description_.GetString(), static_cast<UINT>(description_.GetLength()));
    if (!*pWarningDescription) return E_OUTOFMEMORY;
  }
  *pWarningCode = code_;
  return S_OK;
}

HRESULT CWarningInfo::GetCaller(IUnknown** ppCaller) {
  if (!ppCaller) return E_POINTER;
  std::lock_guard<std::mutex> guard(lock_);
  *ppCaller = caller_;
  if (caller_) caller_->AddRef();
  return S_OK;
}

HRESULT CWarningInfo::ClearWarning() {
  IUnknown* previous;
  {
    std::lock_guard<std::mutex> guard(lock_);
    code_ = 0;
    description_ = CBstr();
    previous = caller_;
    caller_ = nullptr;
  }
  if (previous) previous->Release();
  return S_OK;
}
