/*
 * Serves the stored error fields through COM getters, texts through CopyBstrOut and the others by
 * plain assignment. The getters take no lock, which holds only while the fields stay unchanged
 * once the object is shared.
 */
#include "runtime/errors/kx_error_info.h"

HRESULT CKxErrorInfo::GetGUID(GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = guid_;
  return S_OK;
}

HRESULT CKxErrorInfo::GetSource(BSTR* source) { return Global::CopyBstrOut(source_, source); }

HRESULT CKxErrorInfo::GetDescription(BSTR* description) { return Global::CopyBstrOut(description_, description); }

HRESULT CKxErrorInfo::GetHelpFile(BSTR* help_file) { return Global::CopyBstrOut(helpFile_, help_file); }

HRESULT CKxErrorInfo::GetHelpContext(DWORD* help_context) {
  if (!help_context) return E_POINTER;
  *help_context = helpContext_;
  return S_OK;
}

HRESULT CKxErrorInfo::get_Details(BSTR* details) { return Global::CopyBstrOut(details_, details); }
