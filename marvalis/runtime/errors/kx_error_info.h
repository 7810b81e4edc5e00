// CKxErrorInfo: the error-information object of the object model. Beside the standard fields it
// keeps the technical detail of an error apart from the message a user sees (`Details`).
// SetKxErrorInfo (set_error_info.h) fills one and makes it the thread's error information.
#pragma once

#include "kx/com/coclass.h"
#include "runtime_errors.h"
#include "runtime/strings/cbstr.h"

class CKxErrorInfo : public IKxErrorInfo,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CKxErrorInfo> {
  KX_COCLASS(CKxErrorInfo, KxErrorInfo)

  // IErrorInfo: each text getter hands out a new copy; E_POINTER for a null out.
  HRESULT GetGUID(GUID* guid) override;
  HRESULT GetSource(BSTR* source) override;
  HRESULT GetDescription(BSTR* description) override;
  HRESULT GetHelpFile(BSTR* help_file) override;
  HRESULT GetHelpContext(DWORD* help_context) override;
  // IKxErrorInfo
  HRESULT get_Details(BSTR* details) override;

  // Filled once by the publisher before the object is shared; read-only afterwards.
  CBstr details_;
  CBstr description_;
  CBstr source_;
  CBstr helpFile_;
  DWORD helpContext_ = 0;
  GUID guid_ = GUID_NULL;
};
