/*
 * Raises the required-fields abort, writes traces to the debugger, and maps help contexts and run
 * statuses to fixed texts. Formatted traces go through FormatChecked first and then through
 * DebugTrace, which adds the prefix and line end.
 */
#include "translate/kx_messages.h"

#include "kx/debugout.h"
#include "text/string_methods.h"
#include "translate/language_tables.h"

void RaiseFillRequiredFields() { throw EAbortFillRequiredFields(); }

void DebugTrace(std::u16string_view text) {
  const std::u16string line = u"[Zn] " + std::u16string(text) + u"\r\n";
  OutputDebugStringW(line.c_str());
}

void DebugTraceFmt(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::optional<std::u16string> text = FormatChecked(format, args);
  DebugTrace(text ? *text : format);
}

std::u16string GetHelpFilePrefix(int32_t helpContext) {
  // Negative contexts land here too. The gaps between the ranges, such as 8000 to 9999, fall
  // through to "a".
  if (helpContext <= 7999) return u"u";
  if (helpContext >= 10000 && helpContext <= 10010) return u"pcguide";
  if (helpContext >= 100000 && helpContext <= 110000) return u"mosker";
  return u"a";
}

std::u16string StatusToEnglish(std::u16string_view text) {
  for (const StatusPair& pair : kStatusPairs)
    if (SameText(pair.japanese, text)) return std::u16string(pair.english);
  return std::u16string(text);
}
