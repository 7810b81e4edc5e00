#include "support/string_methods.h"

#include <cstdarg>

#include "kx/format.h"
#include "support/case_folding.h"
#include "support/transport_error.h"

namespace {

std::u16string ReplaceMarker(std::u16string_view text, std::u16string_view marker, const char16_t* failure) {
  try {
    std::u16string result;
    result.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(marker); at != std::u16string_view::npos; at = text.find(marker, from)) {
      result.append(text.substr(from, at - from));
      result.append(u"\r\n");
      from = at + marker.size();
    }
    result.append(text.substr(from));
    return result;
  } catch (const std::exception& error) {
    std::u16string message(failure);
    const std::string what = error.what();
    message.append(what.begin(), what.end());
    throw ETransportError(std::move(message));
  }
}

}  // namespace

std::u16string ReplaceNewLine(std::u16string_view text) {
  return ReplaceMarker(text, u"<\\n>", u"SW problem in ReplaceNewLine: ");
}

std::u16string ReplaceNewLine2(std::u16string_view text) {
  return ReplaceMarker(text, u"</n>", u"SW problem in ReplaceNewLine2: ");
}

std::u16string ReplaceTitleAndNewLines(std::u16string_view text) { return ReplaceNewLine2(ReplaceNewLine(text)); }

std::u16string ReplaceTitleAndFormat(const char16_t* format, ...) {
  const std::u16string replaced = ReplaceTitleAndNewLines(format ? format : u"");
  va_list args;
  va_start(args, format);
  std::u16string text = KxFormatV(replaced.c_str(), args);
  va_end(args);
  return text;
}

int PosAnsi(std::u16string_view part, std::u16string_view text) {
  if (part.empty()) return 0;
  const size_t at = text.find(part);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::u16string LowerCaseFileName(std::u16string_view text) {
  std::u16string result(text);
  LowerCaseInPlace(result);
  return result;
}
