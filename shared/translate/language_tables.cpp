/*
 * Maps a Windows primary language and sub-language to first-start settings, a charset and a forced
 * font, and holds the table of run status names. The three lookup functions share FindRow, which
 * scans from the top and returns the first row that fits, so the order of rows matters wherever
 * one language has several. A language without a row gets its function's own fallback: English,
 * charset 1 or an empty font name.
 */
#include "translate/language_tables.h"

#include <iterator>

namespace {

struct LanguageRow {
  int primary;
  int sub;  // -1: any sub-language
  FirstStartLanguage choice;
};

// Looked up in order: the Chinese rows by sub-language before the one for any other.
constexpr LanguageRow kFirstStart[] = {
    {17, -1, {true, 2, 2, 9}},   // Japanese
    {18, -1, {true, 3, 3, 9}},   // Korean
    {4, 2, {true, 4, 4, 10}},    // Chinese (simplified)
    {4, 1, {true, 5, 1, 10}},    // Chinese (traditional): stored 5, this start uses 1
    {4, -1, {false, 0, 1, 10}},  // other Chinese: nothing stored
    {12, -1, {true, 6, 6, 8}},   // French
    {7, -1, {true, 7, 7, 8}},    // German
    {10, -1, {true, 8, 8, 8}},   // Spanish
    {22, -1, {true, 9, 9, 8}},   // Portuguese
    {25, -1, {true, 10, 10, 8}}, // Russian
    {16, -1, {true, 11, 11, 8}}, // Italian
    {19, -1, {true, 12, 12, 8}}, // Dutch
    {13, -1, {true, 0, 1, 0}},   // Hebrew
};

// Stores and uses language 1. The font size 0 tells TakeLanguage to leave the stored size alone.
constexpr FirstStartLanguage kEnglish{true, 1, 1, 0};

struct CharsetRow {
  int primary;
  int sub;  // -1: any sub-language
  int32_t charset;
};

// Chinese has rows for sub-languages 1 and 2 only; any other finds none and gets charset 1.
constexpr CharsetRow kCharsets[] = {
    {1, -1, 178},  {4, 1, 136},   {4, 2, 134},   {5, -1, 238},  {14, -1, 238}, {21, -1, 238},
    {26, -1, 238}, {27, -1, 238}, {8, -1, 161},  {13, -1, 177}, {17, -1, 128}, {18, -1, 129},
    {25, -1, 204}, {30, -1, 222}, {31, -1, 162}, {37, -1, 186}, {38, -1, 186}, {39, -1, 186},
    {42, -1, 163},
};

struct FontRow {
  int primary;
  int sub;  // -1: any sub-language
  std::u16string_view font;
};

// Here too Chinese outside sub-languages 1 and 2 has no row, so GetLanguageFontName keeps the
// caller's default name.
constexpr FontRow kForcedFonts[] = {
    {4, 1, u"\u65B0\u7D30\u660E\u9AD4"},  // traditional Chinese
    {4, 2, u"\u5B8B\u4F53"},              // simplified Chinese
    {7, -1, u"Arial"},
    {10, -1, u"Arial"},
    {12, -1, u"Arial"},
    {17, -1, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},  // Japanese
    {18, -1, u"\uAD74\uB9BC"},                                   // Korean
    {30, -1, u"Arial Unicode MS"},
};

// Works for any row type with `primary` and `sub`. For language 4 with sub-language 3, the
// first-start rows for 2 and 1 are passed over and the -1 row is taken; placed before them, that
// row would hide both.
template <typename Row>
const Row* FindRow(const Row* first, const Row* last, int primary, int sub) {
  for (const Row* row = first; row != last; ++row)
    if (row->primary == primary && (row->sub == -1 || row->sub == sub)) return row;
  return nullptr;
}

}  // namespace

// StatusToEnglish takes the first match. Rows may share an English name, but a second row for the
// same Japanese text would not be reached.
const StatusPair kStatusPairs[5] = {
    {u"Passed", u"\u5408\u683C"},
    {u"Passed", u"\u6210\u529F"},
    {u"Failed", u"\u5931\u6557"},
    {u"No Run", u"\u672A\u5B9F\u884C"},
    {u"Not Completed", u"\u672A\u5B8C\u4E86"},
};

FirstStartLanguage ChooseFirstStartLanguage(int primaryLanguage, int subLanguage) {
  const LanguageRow* row = FindRow(std::begin(kFirstStart), std::end(kFirstStart), primaryLanguage, subLanguage);
  return row ? row->choice : kEnglish;
}

int32_t CharsetOfLanguage(int primaryLanguage, int subLanguage) {
  const CharsetRow* row = FindRow(std::begin(kCharsets), std::end(kCharsets), primaryLanguage, subLanguage);
  return row ? row->charset : 1;
}

// The view points at a string literal, so it stays valid after the call.
std::u16string_view ForcedFontOfLanguage(int primaryLanguage, int subLanguage) {
  const FontRow* row = FindRow(std::begin(kForcedFonts), std::end(kForcedFonts), primaryLanguage, subLanguage);
  return row ? row->font : std::u16string_view();
}
