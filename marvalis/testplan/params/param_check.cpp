/*
 * Screens a single text in two steps, length first and characters second, so a text that breaks
 * both rules reports the length alone.
 */
#include "testplan/params/param_check.h"

#include <string>

#include "kx/text.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr LONG kParamCheckError = 87;
constexpr size_t kParamCheckMaxLength = 250;
constexpr WCHAR kParamCheckTooLong[] = u"Parameter length is too long.";
constexpr WCHAR kParamCheckCharacters[] =
    u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > ";

}  // namespace

namespace Global {

HRESULT CheckParamText(const WCHAR* text) {
  const std::u16string checked = text ? text : u"";
  if (checked.size() > kParamCheckMaxLength) return MakeFormatKxError(kParamCheckError, kParamCheckTooLong, nullptr, nullptr);
  // The HTML form of a marker needs its own search because none of its characters is in the set
  // below; a plain "<<<" is already caught by its first "<".
  if (checked.find(u"&lt;&lt;&lt;") != std::u16string::npos || checked.find(u"&gt;&gt;&gt;") != std::u16string::npos ||
      checked.find_first_of(u"~?'<>") != std::u16string::npos) {
    return MakeFormatKxError(kParamCheckError, kParamCheckCharacters, nullptr, nullptr);
  }
  return S_OK;
}

}  // namespace Global
