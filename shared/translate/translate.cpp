/*
 * Turns a source text into the text to show. TranslateStr asks the dictionary and passes the
 * outcome through ReplaceTitleAndNewLines; TranslateFmt builds on it and fills in the arguments
 * last.
 */
#include "translate/translate.h"

#include "text/string_methods.h"
#include "translate/dictionary.h"
#include "translate/language_settings.h"
#include "translate/replace_title.h"
#include "translate/untranslated_texts.h"

std::u16string ReplaceTitleAndNewLines(std::u16string_view text) {
  // Titles go first, so line-break markers inside a replacement are converted too.
  return ReplaceNewLine2(ReplaceNewLine(TitleReplacer().Replace(text)));
}

std::u16string TranslateStr(std::u16string_view text) {
  std::optional<std::u16string> translation = LanguageDictionary().Translate(text, GetUILanguage());
  if ((!translation || *translation == text) && IsJapaneseLanguage()) RecordUntranslatedText(text);
  return ReplaceTitleAndNewLines(translation ? *translation : text);
}

std::u16string TranslateFmt(std::u16string_view format, std::span<const FormatArg> args) {
  // Arguments are inserted after all replacing, so their own text stays as given.
  if (std::optional<std::u16string> text = FormatChecked(TranslateStr(format), args)) return *std::move(text);
  std::u16string untranslated = ReplaceTitleAndNewLines(format);
  if (std::optional<std::u16string> text = FormatChecked(untranslated, args)) return *std::move(text);
  return untranslated;
}
