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
  std::u16string text = description ? std::u16string(description, SysStringLen(description)) : std::u16string();
  SysFreeString(description);
  return text;
}

std::string ErrorText() { return KxToUtf8(ErrorDescription()); }

WireAnswer TextAnswer(const std::string& text) { return {.packets = {FinalAnswer({TypedItem::Str(text)})}}; }

WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval,
                       long long onlyPingTimeout) {
  return {.packets = {FinalAnswer({TypedItem::Str(kLoginResponse), TypedItem::Pint(sessionId),
                                   TypedItem::Str(sessionText), TypedItem::Pint(pingInterval),
                                   TypedItem::Pint(onlyPingTimeout)})}};
}

}  // namespace kxtest
