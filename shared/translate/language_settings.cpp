/*
 * Settles the language state of a module from the user locale, the General key and the dictionary
 * file, then serves it through plain getters. StartLanguageSettings resets the single
 * LanguageState and runs the steps in a fixed order, since later ones build on earlier ones:
 * TakeCharset sets flags that TakeLanguage adds to, and RaiseFarEastFontSize needs both the
 * language and the font size. The getters take no lock, so the start and end steps must not
 * overlap them.
 */
#include "translate/language_settings.h"

#include "kx/locale.h"
#include "settings/kx_registry.h"
#include "settings/settings.h"
#include "text/string_methods.h"
#include "translate/dictionary.h"
#include "translate/language_tables.h"
#include "translate/replace_title.h"
#include "translate/untranslated_texts.h"

namespace {

constexpr int32_t kDefaultCharset = 1;
constexpr int32_t kDefaultFontSize = 8;

struct LanguageState {
  SystemLocaleRecord locale;
  int32_t charset = kDefaultCharset;
  int32_t language = 1;
  int32_t fontSize = kDefaultFontSize;
  std::u16string forcedFont;
  bool japaneseLocale = false;
  bool japaneseLanguage = false;
  bool koreanLanguage = false;
  bool chineseSimplified = false;
  bool chineseTraditional = false;
  TKxDictionary dictionary;
};

// Written by the start and end steps only, which never run beside a translation.
LanguageState& State() {
  // Allocated once and not freed, so no destructor runs at exit. A new start assigns into the same
  // object, which keeps references to it valid.
  static auto* state = new LanguageState;
  return *state;
}

bool IsMiddleEastLanguage(int primary) { return primary == 1 || primary == 13 || primary == 41; }

// The system locale from the user's default locale, as the platform takes it at its own start.
void ReinitialiseSystemLocale(LanguageState& state) {
  SystemLocaleRecord& locale = state.locale;
  locale.defaultLocale = GetUserDefaultLCID();
  // A zero locale is replaced by 1033, which the lines below split into primary language 9 and
  // sub-language 1.
  if (locale.defaultLocale == 0) locale.defaultLocale = 1033;
  // The low ten bits are the primary language and the six above them the sub-language: 1041 gives
  // 17 and 1.
  locale.primaryLanguage = int(locale.defaultLocale & 0x3FF);
  locale.subLanguage = int((locale.defaultLocale >> 10) & 0x3F);
  if (locale.primaryLanguage == 0) {
    locale.primaryLanguage = kLanguageEnglish;
    locale.subLanguage = 1;
  }
  locale.farEast = locale.primaryLanguage == kLanguageJapanese || locale.primaryLanguage == kLanguageKorean ||
                   locale.primaryLanguage == kLanguageChinese;
  locale.middleEast = IsMiddleEastLanguage(locale.primaryLanguage);
  // Put together again from the two parts, so that the replacement of a zero primary language
  // reaches the far-east values as well.
  TakeFarEastValues(LCID(locale.primaryLanguage | (locale.subLanguage << 10)));
}

// The General key opened (created) with full access, or false.
bool OpenGeneralKey(TKxRegistry& registry) {
  try {
    return registry.OpenKey(kGeneralKey, true);
  } catch (...) {
    return false;
  }
}

// A failed write is dropped; the value in memory still serves this start.
void WriteQuietly(TKxRegistry& registry, std::u16string_view name, int32_t value) {
  try {
    registry.WriteInteger(name, value);
  } catch (...) {
  }
}

// Keeps a missing value apart from one that fails to read, because TakeCharset writes its default
// only for the missing one.
enum class Stored { kValue, kAbsent, kUnreadable };

// The value when it exists and reads as an integer.
Stored ReadStoredInteger(TKxRegistry& registry, std::u16string_view name, int32_t& value) {
  // `value` is assigned only when the read succeeds, so on the other outcomes the caller's default
  // stands.
  try {
    if (!registry.ValueExists(name)) return Stored::kAbsent;
    value = registry.ReadInteger(name);
    return Stored::kValue;
  } catch (...) {
    return Stored::kUnreadable;
  }
}

bool ReadIntegerValue(TKxRegistry& registry, std::u16string_view name, int32_t& value) {
  return ReadStoredInteger(registry, name, value) == Stored::kValue;
}

void TakeCharset(LanguageState& state) {
  const SystemLocaleRecord& locale = state.locale;
  // The charset from the table stands unless the registry holds a readable one.
  state.charset = CharsetOfLanguage(locale.primaryLanguage, locale.subLanguage);
  TKxRegistry registry(KEY_ALL_ACCESS);
  if (OpenGeneralKey(registry)) {
    // A value that is there but unreadable is left for the user to mend, never overwritten.
    int32_t stored = 0;
    switch (ReadStoredInteger(registry, u"KxCharset", stored)) {
      case Stored::kValue: state.charset = stored; break;
      case Stored::kAbsent: WriteQuietly(registry, u"KxCharset", state.charset); break;
      case Stored::kUnreadable: break;
    }
  }
  // Set after the registry read, so a stored charset outweighs the locale: with 129 stored on a
  // Japanese system, the Korean flag is set here and the Japanese one is not.
  state.japaneseLocale = state.charset == 128;
  state.koreanLanguage = state.charset == 129;
  state.chineseSimplified = state.charset == 134;
  state.chineseTraditional = state.charset == 136;
}

void TakeFontSize(LanguageState& state) {
  state.fontSize = kDefaultFontSize;
  TKxRegistry registry(KEY_ALL_ACCESS);
  int32_t stored = 0;
  if (OpenGeneralKey(registry) && ReadIntegerValue(registry, u"KxFontSize", stored)) state.fontSize = stored;
}

void TakeLanguage(LanguageState& state) {
  const SystemLocaleRecord& locale = state.locale;
  TKxRegistry registry(KEY_ALL_ACCESS);
  if (!OpenGeneralKey(registry)) {
    state.language = 1;
  } else if (!ReadIntegerValue(registry, u"Language", state.language)) {
    // With no language read from the registry, the first-start table gives both the number to
    // store and the one to use now, which may differ.
    const FirstStartLanguage choice = ChooseFirstStartLanguage(locale.primaryLanguage, locale.subLanguage);
    try {
      if (choice.store) registry.WriteInteger(u"Language", choice.stored);
      // TakeFontSize has already run, so this size is read back at the next start; in this one
      // only RaiseFarEastFontSize can still change the size.
      if (choice.fontSize != 0) registry.WriteInteger(u"KxFontSize", choice.fontSize);
      // Reached only when the writes went through; if one throws, this start uses language 1.
      state.language = choice.used;
    } catch (...) {
      WriteQuietly(registry, u"Language", 0);
      state.language = 1;
    }
    if (locale.primaryLanguage == kLanguageJapanese) state.japaneseLocale = true;
  }
  // These lines only add to the flags from the charset, so the flags do not exclude each other:
  // charset 136 with language 4 sets both Chinese ones.
  state.japaneseLanguage = state.japaneseLanguage || state.language == 2;
  state.koreanLanguage = state.koreanLanguage || state.language == 3 || locale.primaryLanguage == kLanguageKorean;
  state.chineseSimplified = state.chineseSimplified || state.language == 4;
  state.chineseTraditional = state.chineseTraditional || state.language == 5;
}

// Far-east interface languages need a larger font than the default 8 points.
void RaiseFarEastFontSize(LanguageState& state) {
  int32_t least = 0;
  if (state.language == 2 || state.language == 3) least = 9;
  if (state.language == 4) least = 10;
  // A Japanese interface with size 8 goes to 9 and the new size is stored, while a size of 12
  // stays. Languages without a minimum leave `least` at 0.
  if (state.fontSize >= least) return;
  state.fontSize = least;
  TKxRegistry registry(KEY_ALL_ACCESS);
  if (OpenGeneralKey(registry)) WriteQuietly(registry, u"KxFontSize", state.fontSize);
}

}  // namespace

void StartLanguageSettings() {
  LanguageState& state = State();
  // The Japanese language flag is only ever added to later, so a repeated start needs a fresh
  // state to lose the old one.
  state = LanguageState();
  ReinitialiseSystemLocale(state);
  TakeCharset(state);
  state.forcedFont = std::u16string(ForcedFontOfLanguage(state.locale.primaryLanguage, state.locale.subLanguage));
  TakeFontSize(state);
  state.dictionary = TKxDictionary::LoadFromFile(GetModuleDir() + kDictionaryFileName);
  TakeLanguage(state);
  ReinitialiseSystemLocale(state);
  RaiseFarEastFontSize(state);
  TitleReplacer().Clear();
  ClearUntranslatedTexts();
}

void EndLanguageSettings() {
  SaveUntranslatedTexts();
  TitleReplacer().Clear();
  // Only the dictionary is emptied; the locale, language and font getters keep their values after
  // the end.
  State().dictionary = TKxDictionary();
}

const SystemLocaleRecord& SystemLocale() { return State().locale; }
int32_t GetUICharset() { return State().charset; }
int32_t GetUILanguage() { return State().language; }
int32_t GetUIFontSize() { return State().fontSize; }

// An empty forced font means that the table has no row for the locale.
std::u16string GetLanguageFontName(std::u16string_view defaultName) {
  const LanguageState& state = State();
  return state.forcedFont.empty() ? std::u16string(defaultName) : state.forcedFont;
}

bool IsJapaneseLocale() { return State().japaneseLocale; }
bool IsJapaneseLanguage() { return State().japaneseLanguage; }
bool IsKoreanLanguage() { return State().koreanLanguage; }
bool IsChineseSimplifiedLanguage() { return State().chineseSimplified; }
bool IsChineseTraditionalLanguage() { return State().chineseTraditional; }

const TKxDictionary& LanguageDictionary() { return State().dictionary; }
