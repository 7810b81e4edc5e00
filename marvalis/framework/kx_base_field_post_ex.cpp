// The post driver: runs the post's three steps, reports the server's error with its detail, a
// warning left in the process-wide mailbox during the post, or a delayed error of an earlier
// operation, and undoes the entity's changes when the server refused them.
#include "runtime_errors.h"
#include "framework/kx_base_field.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/set_error_info.h"
#include "runtime/system/temp_files.h"
#include "runtime_warning.h"

namespace {

constexpr DWORD kWarningContext = 0x17;  // in process, local and remote servers, handlers

// The description and the technical detail of the thread's error information, joined by the
// separator that SetKxErrorInfo splits again.
CBstr ServerErrorMessage() {
  CBstr message;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return message;
  BSTR description = nullptr;
  if (SUCCEEDED(info->GetDescription(&description))) message = CBstr(description, false);
  message += kErrorSeparator;
  IKxErrorInfo* kx = nullptr;
  if (SUCCEEDED(info->QueryInterface(IID_IKxErrorInfo, reinterpret_cast<void**>(&kx))) && kx) {
    BSTR details = nullptr;
    if (SUCCEEDED(kx->get_Details(&details))) message += CBstr(details, false);
    kx->Release();
  }
  info->Release();
  return message;
}

// The process-wide warning mailbox, or null when it cannot be had.
CComPtr<IWarningInfo> WarningMailbox() {
  IWarningInfo* mailbox = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WarningInfo, nullptr, kWarningContext, IID_IWarningInfo,
                              reinterpret_cast<void**>(&mailbox))))
    mailbox = nullptr;
  CComPtr<IWarningInfo> held;
  held.Attach(mailbox);
  return held;
}

}  // namespace

HRESULT CKxBaseField::PostEx(IDispatch* item, const CRemApiLinkXPtr& link, VARIANT_BOOL undoOnFailure, LONG flags) {
  LockGuard guard(*this);
  try {
    CComPtr<IWarningInfo> mailbox = WarningMailbox();
    if (mailbox) mailbox->ClearWarning();

    HRESULT result = S_FALSE;
    // IsModified: an entity class whose changes also live outside the field map posts them too.
    if (IsModified() || IsVirtual()) {
      ClearDelayedError();
      CBstr record;
      HRESULT hr = _BeforePost_(record, item, link);
      if (hr != S_OK) return hr;
      CBstr reply;
      hr = _DoPost_(record, reply, link, flags);
      if (FAILED(hr)) {
        const CBstr message = ServerErrorMessage();
        if (undoOnFailure != VARIANT_FALSE) {
          if (autoUnlock_) locked_ = false;
          Undo();
        }
        result = SetErrorInfoFromCLSID(message, Type().clsid_, hr);
      } else {
        result = _AfterPost_(reply, item, link);
      }
    } else if (autoUnlock_ && IsLockedByMe(link)) {
      result = S_OK;
      if (Type().entityType_ != 0) {
        HRESULT hr = _UnLockObject(link);
        if (FAILED(hr)) return hr;
      }
    }

    VARIANT_BOOL warned = VARIANT_FALSE;
    if (mailbox && SUCCEEDED(mailbox->WarningExists(&warned)) && warned == VARIANT_TRUE) {
      LONG code = 0;
      BSTR description = nullptr;
      if (SUCCEEDED(mailbox->GetWarning(&code, &description)) && code != 0) {
        CBstr text(description, false);
        return SetErrorInfoFromCLSID(text, Type().clsid_, Global::KxCodeToHResult(code));
      }
      SysFreeString(description);
    }
    if (HasDelayedError()) {
      const LONG code = DelayedErrorCode();
      const CBstr text = DelayedErrorText();
      Global::DebugTrace(u"[Zel] CKxBaseField::Post - delayed COM error is handled now - %d", code);
      ClearDelayedError();
      return MakeKxErrorText(code, text);
    }
    return result;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::Post(IDispatch* item, const CRemApiLinkXPtr& link) { return PostEx(item, link, VARIANT_TRUE, 0); }
