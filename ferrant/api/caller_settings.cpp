/*
 * Turns what a caller passed into a setting of the transport object, writing the log line before
 * the object is touched.
 */
#include "api/caller_settings.h"

#include "http/cookie_parse.h"
#include "kx/format.h"
#include "kx/variant.h"
#include "support/logger.h"
#include "support/ole_error.h"
#include "transport/quillon_com_object.h"

namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::u16string CookieLogText(std::u16string_view cookie) {
  std::u16string text;
  while (!cookie.empty()) {
    const size_t end = cookie.find(u';');
    // Without a further semicolon end is npos and substr takes the rest. The break below is then
    // needed, since npos + 1 wraps to 0 and would remove nothing.
    const std::u16string_view pair = Trimmed(cookie.substr(0, end));
    if (!pair.empty()) {
      if (!text.empty()) text += u"; ";
      const size_t equals = pair.find(u'=');
      // The name ends at the first equals sign, so "a=1;; b=x=y" becomes "a=***; b=***".
      text += pair.substr(0, equals);
      if (equals != std::u16string_view::npos) text += u"=***";
    }
    if (end == std::u16string_view::npos) break;
    cookie.remove_prefix(end + 1);
  }
  return text;
}

HRESULT ApplyCallerCookie(TQuillonComObject& object, const VARIANT& cookie, std::u16string_view logPrefix) {
  VARIANT text;
  VariantInit(&text);
  const HRESULT hr = VariantChangeType(&text, &cookie, 0, VT_BSTR);
  if (FAILED(hr)) throw EOleSysError(u"The cookie cannot be read as text.", hr);
  // The length comes from the BSTR, so a null character inside does not cut the text short. The
  // copy must precede VariantClear, which frees the BSTR.
  const std::u16string value = text.bstrVal ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal)) : u"";
  VariantClear(&text);
  LogDebug(std::u16string(logPrefix) + CookieLogText(value));
  object.SetExternalCookie(value);
  return CookieTextDropsAPiece(value) ? S_FALSE : S_OK;
}

void ApplyCallerExecutionMode(TQuillonComObject& object, int mode, std::u16string_view logPrefix) {
  LogDebug(std::u16string(logPrefix) + KxFormat(u"%d", mode));
  if (mode < 0 || mode > 2) throw EOleSysError(KxFormat(u"The execution mode %d is not known.", mode), E_INVALIDARG);
  object.ApplyExecutionMode(mode);
}
