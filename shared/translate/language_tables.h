// The fixed tables of the language settings: the first-start choice of the interface language,
// the charset and the forced font of each primary language of the user locale, and the pairs of
// English and Japanese run statuses. Data only; language_settings.cpp applies them.
#pragma once

#include <cstdint>
#include <string_view>

#include "kx/types.h"

// The interface language chosen on a first start.
struct FirstStartLanguage {
  bool store;            // whether "Language" is written
  int32_t stored;        // the number written
  int32_t used;          // the number used at this first start
  int32_t fontSize;      // "KxFontSize" written, 0: not written
};

FirstStartLanguage ChooseFirstStartLanguage(int primaryLanguage, int subLanguage);
// The charset of a primary language (1, the default charset, for the languages not listed).
int32_t CharsetOfLanguage(int primaryLanguage, int subLanguage);
// The font a primary language forces, or an empty view when it forces none.
std::u16string_view ForcedFontOfLanguage(int primaryLanguage, int subLanguage);

struct StatusPair {
  std::u16string_view english;
  std::u16string_view japanese;
};
// The five pairs: "Passed" twice, "Failed", "No Run", "Not Completed".
extern const StatusPair kStatusPairs[5];

// Primary languages of locale ids the tables name.
inline constexpr int kLanguageChinese = 4;
inline constexpr int kLanguageGerman = 7;
inline constexpr int kLanguageEnglish = 9;
inline constexpr int kLanguageHebrew = 13;
inline constexpr int kLanguageJapanese = 17;
inline constexpr int kLanguageKorean = 18;
