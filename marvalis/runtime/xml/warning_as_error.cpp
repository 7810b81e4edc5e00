#include "runtime/xml/warning_as_error.h"

#include "runtime/errors/set_error_info.h"
#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "runtime_warning.h"
#include "runtime/errors/make_error.h"

namespace Global {

void GetWarningAsError(HRESULT* result) {
  if (!result) return;
  *result = S_OK;
  IWarningInfo* mailbox = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WarningInfo, nullptr, CLSCTX_ALL, IID_IWarningInfo,
                              reinterpret_cast<void**>(&mailbox))) ||
      !mailbox)
    return;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (SUCCEEDED(mailbox->WarningExists(&exists)) && exists == VARIANT_TRUE) {
    LONG code = 0;
    BSTR description = nullptr;
    // Another thread may clear the mailbox between the two calls; a code of 0 read here is no
    // warning, never an error with an empty text.
    if (SUCCEEDED(mailbox->GetWarning(&code, &description)) && code != 0)
      *result = SetErrorInfoFromCLSID(description ? description : u"", GUID_NULL, KxCodeToHResult(code));
    SysFreeString(description);
  }
  mailbox->Release();
}

}  // namespace Global
