#include "api_object_support.h"

#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"

namespace kxtest {

std::u16string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR description = nullptr;
  info->GetDescription(&description);
  return TakeText(description);
}

std::string ErrorText() { return KxToUtf8(ErrorDescription()); }

}  // namespace kxtest
