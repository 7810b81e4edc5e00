// VarDateFromStr: reads the date and time texts of the emulated locale.
#include <optional>
#include <string_view>
#include <vector>

#include "date_items.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "kx/text.h"
#include "locale_data.h"

namespace {

using kx::locale::DateItems;
using kx::locale::LocaleData;
using Token = kx::locale::DateToken;

bool IsLetter(char16_t c) { return KxCharLower(c) != KxCharUpper(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Splits the text; nullopt for a character that no date text holds.
std::optional<std::vector<Token>> Tokenize(std::u16string_view text) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    size_t end = i + 1;
    if (iswspace(c)) {
      while (end < text.size() && iswspace(text[end])) ++end;
      tokens.push_back({Token::kSpace, text.substr(i, end - i)});
    } else if (c >= u'0' && c <= u'9') {
      unsigned value = c - u'0';
      while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
        if (value < 100000) value = value * 10 + (text[end] - u'0');
        ++end;
      }
      tokens.push_back({Token::kNumber, text.substr(i, end - i), value});
    } else if (IsLetter(c)) {
      while (end < text.size() && IsLetter(text[end])) ++end;
      if (end < text.size() && text[end] == u'.') ++end;  // "Mar." and "So." abbreviations
      tokens.push_back({Token::kWord, text.substr(i, end - i)});
    } else if (c == u'/' || c == u'-' || c == u'.' || c == u':' || c == u',') {
      tokens.push_back({Token::kSeparator, text.substr(i, 1)});
    } else {
      return std::nullopt;
    }
    i = end;
  }
  return tokens;
}

bool SameWord(std::u16string_view word, const char16_t* name) {
  if (word.size() > 1 && word.back() == u'.') word.remove_suffix(1);
  std::u16string_view other(name);
  if (other.empty() || word.size() != other.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (KxCharLower(word[i]) != KxCharLower(other[i])) return false;
  return true;
}

// 1..12 for a month name or abbreviation of the locale, else 0.
unsigned MonthOf(const LocaleData& locale, std::u16string_view word) {
  for (unsigned m = 0; m < 12; ++m)
    if (SameWord(word, locale.months[m]) || SameWord(word, locale.month_abbreviations[m])) return m + 1;
  return 0;
}

bool IsDayName(const LocaleData& locale, std::u16string_view word) {
  for (int d = 0; d < 7; ++d)
    if (SameWord(word, locale.days[d]) || SameWord(word, locale.day_abbreviations[d])) return true;
  return false;
}

// A designator, or its first letter alone ("12:59 p").
bool NamesDayHalf(std::u16string_view word, const char16_t* designator) {
  if (!designator[0]) return false;
  const char16_t initial[2] = {designator[0], 0};
  return SameWord(word, designator) || SameWord(word, initial);
}

// 1 for AM, 2 for PM, else 0.
int MarkerOf(const LocaleData& locale, std::u16string_view word) {
  if (NamesDayHalf(word, locale.am) || NamesDayHalf(word, u"AM")) return 1;
  if (NamesDayHalf(word, locale.pm) || NamesDayHalf(word, u"PM")) return 2;
  return 0;
}

class Reader {
 public:
  Reader(const LocaleData& locale, const std::vector<Token>& tokens) : locale_(locale), tokens_(tokens) {}

  bool Read(DateItems& out) {
    size_t i = 0;
    bool last_was_date_item = false;
    char16_t pending_separator = 0;
    bool pending_space = false;
    bool pending_comma = false;
    while (i < tokens_.size()) {
      const Token& t = tokens_[i];
      if (t.kind == Token::kSpace || IsSeparator(i, u',')) {
        pending_space = true;
        pending_comma = pending_comma || t.kind == Token::kSeparator;
        ++i;
        continue;
      }
      if (t.kind == Token::kWord) {
        if (int marker = MarkerOf(locale_, t.text)) {
          // A marker follows the time at once (blanks allowed) and comes once.
          if (out.clock.empty() || out.marker || !clock_just_ended_) return false;
          out.marker = marker;
          clock_just_ended_ = false;
          ++i;
          continue;
        }
        clock_just_ended_ = false;
        if (IsDayName(locale_, t.text)) {
          if (last_was_date_item && pending_separator) return false;
          pending_space = true;
          ++i;
          continue;
        }
        const unsigned month = MonthOf(locale_, t.text);
        if (!month || out.month_name) return false;
        if (!JoinDateItem(out, last_was_date_item, pending_separator, pending_space, pending_comma)) return false;
        out.month_name = month;
        last_was_date_item = true;
        ++i;
        continue;
      }
      if (t.kind == Token::kSeparator) {
        // A date separator joins two date items; the time reads its own separators.
        if (!last_was_date_item || pending_separator || pending_space) return false;
        if (t.text[0] != locale_.date_separator && t.text[0] != u'-') return false;
        pending_separator = t.text[0];
        ++i;
        continue;
      }
      // A number: the start of a time when a time separator or a marker follows, else a date item.
      clock_just_ended_ = false;
      if (const char16_t clock_separator = ClockAt(i, out)) {
        if (!out.clock.empty() || pending_separator) return false;
        if (!ReadClock(i, clock_separator, out)) return false;
        last_was_date_item = false;
        pending_space = pending_comma = false;
        continue;
      }
      if (!JoinDateItem(out, last_was_date_item, pending_separator, pending_space, pending_comma)) return false;
      out.date_numbers.push_back(&t);
      last_was_date_item = true;
      ++i;
    }
    return !pending_separator;
  }

 private:
  bool IsSeparator(size_t i, char16_t c) const {
    return i < tokens_.size() && tokens_[i].kind == Token::kSeparator && tokens_[i].text[0] == c;
  }

  // Checks how a new date item joins the one before it: one kind of date separator throughout,
  // or blanks and commas.
  bool JoinDateItem(DateItems& out, bool after_date_item, char16_t& separator, bool& space, bool& comma) {
    if (after_date_item) {
      if (separator) {
        if (out.date_separator && out.date_separator != separator) return false;
        out.date_separator = separator;
      } else {
        out.date_with_spaces = true;
        out.date_with_commas = out.date_with_commas || comma;
      }
    } else if (!out.date_numbers.empty() || out.month_name) {
      return false;  // the date was interrupted by a time
    }
    separator = 0;
    space = comma = false;
    return true;
  }

  // Whether the number at i starts a time: ':' follows it, or a marker (blanks allowed). Once the
  // date has all three items, "h.m" is a time as well ("1 2 3 4.5"); a dotted pair without a full
  // date before it is no date text. Answers the separator of the time's parts, or a blank for an
  // hour with its marker alone; 0 when the number is a date item.
  char16_t ClockAt(size_t i, const DateItems& out) const {
    if (IsSeparator(i + 1, u':')) return u':';
    if (IsSeparator(i + 1, u'.') && out.DateItemCount() == 3 && i + 2 < tokens_.size() &&
        tokens_[i + 2].kind == Token::kNumber)
      return u'.';
    size_t next = i + 1;
    while (next < tokens_.size() && tokens_[next].kind == Token::kSpace) ++next;
    if (next < tokens_.size() && tokens_[next].kind == Token::kWord && MarkerOf(locale_, tokens_[next].text))
      return u' ';
    return 0;
  }

  bool ReadClock(size_t& i, char16_t separator, DateItems& out) {
    out.clock.push_back(tokens_[i].value);
    if (tokens_[i].text.size() > 2) return false;
    ++i;
    while (i + 1 < tokens_.size() && IsSeparator(i, separator)) {
      const Token& part = tokens_[i + 1];
      if (part.kind != Token::kNumber || part.text.size() > 2 || out.clock.size() == 3) return false;
      out.clock.push_back(part.value);
      i += 2;
    }
    if (IsSeparator(i, separator)) return false;
    clock_just_ended_ = true;
    return true;
  }

  const LocaleData& locale_;
  const std::vector<Token>& tokens_;
  bool clock_just_ended_ = false;
};

}  // namespace

HRESULT VarDateFromStr(LPCOLESTR text, LCID id, ULONG flags, DATE* result) {
  if (!text || !result) return E_INVALIDARG;
  if ((flags & VAR_DATEVALUEONLY) && (flags & VAR_TIMEVALUEONLY)) return E_INVALIDARG;
  const LocaleData* locale = kx::locale::Find(id);
  if (!locale) return DISP_E_UNKNOWNLCID;
  const std::optional<std::vector<Token>> tokens = Tokenize(text);
  if (!tokens) return DISP_E_TYPEMISMATCH;
  DateItems items;
  if (!Reader(*locale, *tokens).Read(items)) return DISP_E_TYPEMISMATCH;
  const bool has_date = items.DateItemCount() > 0;
  const bool has_clock = !items.clock.empty();
  if (!has_date && !has_clock) return DISP_E_TYPEMISMATCH;
  SYSTEMTIME t{1899, 12, 0, 30, 0, 0, 0, 0};
  if (has_date && !kx::locale::ResolveDate(*locale, items, t)) return DISP_E_TYPEMISMATCH;
  if (has_clock && !kx::locale::ResolveClock(items, t)) return DISP_E_TYPEMISMATCH;
  if (flags & VAR_DATEVALUEONLY) t.wHour = t.wMinute = t.wSecond = 0;
  if (flags & VAR_TIMEVALUEONLY) t.wYear = 1899, t.wMonth = 12, t.wDay = 30;
  DATE value = 0;
  if (!SystemTimeToVariantTime(&t, &value)) return DISP_E_TYPEMISMATCH;
  *result = value;
  return S_OK;
}
