// The translation step of every text the client libraries show or return:
//   1. the dictionary's translation into the interface language (the text itself when none);
//   2. a text left as it was is recorded as untranslated while the interface language is
//      Japanese (untranslated_texts.h);
//   3. the titles replaced (TitleReplacer);
//   4. the line-break markers "<\n>", then "</n>", turned into CR LF.
// Safe from any thread once the module has started. Raises only what ReplaceNewLine raises.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "translate/format_args.h"

std::u16string TranslateStr(std::u16string_view text);
// Steps 3 and 4 only.
std::u16string ReplaceTitleAndNewLines(std::u16string_view text);

// The format translated as TranslateStr translates a text, then formatted with the arguments.
// A translation whose conversions do not match the arguments is not used: the format itself
// (steps 3 and 4) is formatted instead, and when that does not match either, it is returned
// unformatted.
std::u16string TranslateFmt(std::u16string_view format, std::span<const FormatArg> args);
inline std::u16string TranslateFmt(std::u16string_view format, std::initializer_list<FormatArg> args) {
  return TranslateFmt(format, std::span<const FormatArg>(args.begin(), args.size()));
}
// TranslateFmt(u"%d files", count): each argument a text, a 32-bit integer or a double.
template <typename... Args>
std::u16string TranslateFmt(std::u16string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return TranslateFmt(format, std::span<const FormatArg>(list, sizeof...(Args)));
}
