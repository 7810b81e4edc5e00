// The language settings of a client module, taken once by its start (StartLanguageSettings, a
// step of SharedModuleStart) from the user locale and the current user's General key, and only
// read afterwards, from any thread:
//   - the system locale record (locale id, primary and sub-language, far-east and middle-east
//     flags) of the user's default locale;
//   - the interface charset ("KxCharset"; a number, never applied to Qt fonts, which are Unicode),
//     the interface language ("Language"), the forced font and the font size ("KxFontSize");
//   - the language flags and the translation dictionary.
// Registry errors leave the defaults; a missing dictionary leaves every text untranslated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

class TKxDictionary;

// The General key under the current user.
inline constexpr char16_t kGeneralKey[] = u"Software\\Brindle\\Corvana\\General";

struct SystemLocaleRecord {
  LCID defaultLocale = 1033;
  int primaryLanguage = 9;
  int subLanguage = 1;
  bool farEast = false;
  bool middleEast = false;
};

// The module start and end steps: the settings above, the dictionary and the title replacer; at
// the end the untranslated texts are saved (DicDebug) and the dictionary is dropped.
void StartLanguageSettings();
void EndLanguageSettings();

const SystemLocaleRecord& SystemLocale();
int32_t GetUICharset();
int32_t GetUILanguage();
int32_t GetUIFontSize();
// The forced font of the interface language, else `defaultName`.
std::u16string GetLanguageFontName(std::u16string_view defaultName);

bool IsJapaneseLocale();
bool IsJapaneseLanguage();
bool IsKoreanLanguage();
bool IsChineseSimplifiedLanguage();
bool IsChineseTraditionalLanguage();

// The dictionary of this start (empty before the first start and after the end).
const TKxDictionary& LanguageDictionary();
