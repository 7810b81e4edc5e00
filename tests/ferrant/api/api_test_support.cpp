#include "api_test_support.h"

#include "kx/errorinfo.h"
#include "support/kx_record.h"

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

std::u16string InitRecord(const std::string& serverAddress) {
  TKxRecord record;
  record.Add(u"SERVER", KxFromUtf8(serverAddress));
  return record.GetText();
}

WireAnswer TextAnswer(const std::string& text) { return {.packets = {FinalAnswer({TypedItem::Str(text)})}}; }

WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText) {
  return {.packets = {FinalAnswer({TypedItem::Str("login-response"), TypedItem::Pint(sessionId),
                                   TypedItem::Str(sessionText), TypedItem::Pint(0), TypedItem::Pint(0)})}};
}

}  // namespace kxtest
