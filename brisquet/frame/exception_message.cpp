/*
 * Rethrows the exception being handled to sort it by type and turn it into text. If building that
 * text throws as well, the fixed text is tried, and then an empty string.
 */
#include "frame/exception_message.h"

#include <exception>

#include "kx/codepage.h"
#include "kx/comerror.h"
#include "text/exceptions.h"

namespace {

constexpr const char16_t* kUnknownFailure = u"Unknown failure.";

std::u16string ComErrorText(const _com_error& error) {
  const _bstr_t description = error.Description();
  // Both a null and an empty description fall through to the HRESULT's text.
  if (!!description) {
    std::u16string text(static_cast<const char16_t*>(description));
    if (!text.empty()) return text;
  }
  const char16_t* message = error.ErrorMessage();
  return message ? std::u16string(message) : std::u16string(kUnknownFailure);
}

}  // namespace

std::u16string GetExceptionMessage() noexcept {
  try {
    try {
      throw;
    } catch (const _com_error& error) {
      return ComErrorText(error);
    } catch (const Exception& error) {
      return error.Message();
    } catch (const std::exception& error) {
      return KxFromUtf8(error.what());
    }
  } catch (...) {
  }
  try {
    return kUnknownFailure;
  } catch (...) {
    return {};
  }
}
