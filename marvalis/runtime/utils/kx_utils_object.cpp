#include "runtime/utils/kx_utils_object.h"

#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/ctime_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/protect/byte_scrambler.h"

namespace Global {

HRESULT ScrambleTextToBstr(BSTR text, BSTR* scrambled, ByteScramblerFunction scramble) {
  if (!scrambled) return E_POINTER;
  *scrambled = nullptr;
  std::unique_ptr<char[]> result;
  if (text) {
    const std::string ansi = KxToUtf8(std::u16string_view(text, SysStringLen(text)));
    result = scramble(ansi.c_str(), -1);
  } else {
    result = scramble(nullptr, -1);
  }
  if (!result || !result[0]) return E_FAIL;
  // The scrambled text is hexadecimal digits and "e": one UTF-16 unit per byte.
  const std::u16string wide = KxFromUtf8(result.get());
  *scrambled = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *scrambled ? S_OK : E_OUTOFMEMORY;
}

}  // namespace Global

HRESULT CKxUtils::Encrypt(BSTR text, BSTR* scrambled) {
  return KxMethod(this, "Encrypt", [&]() -> HRESULT {
    const HRESULT hr = Global::ScrambleTextToBstr(text, scrambled, &Global::ScrambleBytes);
    if (hr == E_FAIL) return KxMethodError(hr, u"The text could not be scrambled.");
    return hr;
  });
}

HRESULT CKxUtils::get_CurrentTimeStamp(BSTR* timeStamp) {
  return KxMethod(this, "get_CurrentTimeStamp", [&]() -> HRESULT {
    if (!timeStamp) return E_POINTER;
    *timeStamp = nullptr;
    std::u16string text = KxCurrentCTimeText();
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    if (text.empty()) return KxMethodError(E_FAIL, u"The current time cannot be written as text.");
    *timeStamp = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *timeStamp ? S_OK : E_OUTOFMEMORY;
  });
}
