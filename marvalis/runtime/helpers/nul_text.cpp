#include "runtime/helpers/nul_text.h"

#include <string>
#include <string_view>

#include "kx/bstr.h"
#include "runtime/com/method_boundary.h"

namespace Global {

// A null BSTR holds no NUL. For "a", NUL, "b" the length is 3 and the search stops at index 1.
bool HoldsNul(BSTR text) noexcept {
  return text && std::u16string_view(text, SysStringLen(text)).find(u'\0') != std::u16string_view::npos;
}

HRESULT RefuseNul(const WCHAR* what) noexcept {
  try {
    const std::u16string text =
        u"The " + std::u16string(what) + u" holds a NUL character, which the server cannot receive.";
    return KxMethodError(E_INVALIDARG, text.c_str());
  } catch (...) {
    // Reached when building the named text throws, for instance for lack of memory; a literal
    // needs no building.
    return KxMethodError(E_INVALIDARG, u"A text holds a NUL character, which the server cannot receive.");
  }
}

}  // namespace Global
