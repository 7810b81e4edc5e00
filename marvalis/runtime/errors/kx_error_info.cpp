#include "runtime/errors/kx_error_info.h"

HRESULT CKxErrorInfo::GetGUID(GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = m_guid;
  return S_OK;
}

HRESULT CKxErrorInfo::GetSource(BSTR* source) { return Global::CopyBstrOut(m_source, source); }

HRESULT CKxErrorInfo::GetDescription(BSTR* description) { return Global::CopyBstrOut(m_description, description); }

HRESULT CKxErrorInfo::GetHelpFile(BSTR* help_file) { return Global::CopyBstrOut(m_helpFile, help_file); }

HRESULT CKxErrorInfo::GetHelpContext(DWORD* help_context) {
  if (!help_context) return E_POINTER;
  *help_context = m_helpContext;
  return S_OK;
}

HRESULT CKxErrorInfo::get_Details(BSTR* details) { return Global::CopyBstrOut(m_details, details); }
