// VarDateFromStr: reads the date and time texts of the emulated locale.
#include <optional>
#include <string_view>
#include <vector>

#include "kx/clock.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "kx/text.h"
#include "locale_data.h"

namespace {

using kx::locale::DateOrder;
using kx::locale::LocaleData;

struct Token {
  enum Kind { kNumber, kWord, kSeparator, kSpace } kind;
  std::u16string_view text;
  unsigned value = 0;  // numbers: their value (capped), words: unused
};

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

// 1 for AM, 2 for PM, else 0.
int MarkerOf(const LocaleData& locale, std::u16string_view word) {
  if (SameWord(word, locale.am) || SameWord(word, u"AM")) return 1;
  if (SameWord(word, locale.pm) || SameWord(word, u"PM")) return 2;
  return 0;
}

struct Parsed {
  std::vector<const Token*> date_numbers;
  unsigned month_name = 0;
  bool date_with_spaces = false;  // date items joined by blanks or commas rather than a separator
  char16_t date_separator = 0;
  std::vector<unsigned> clock;
  int marker = 0;
};

class Reader {
 public:
  Reader(const LocaleData& locale, const std::vector<Token>& tokens) : locale_(locale), tokens_(tokens) {}

  bool Read(Parsed& out) {
    size_t i = 0;
    bool last_was_date_item = false;
    char16_t pending_separator = 0;
    bool pending_space = false;
    while (i < tokens_.size()) {
      const Token& t = tokens_[i];
      if (t.kind == Token::kSpace || (t.kind == Token::kSeparator && t.text[0] == u',')) {
        pending_space = true;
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
        if (!JoinDateItem(out, last_was_date_item, pending_separator, pending_space)) return false;
        out.month_name = month;
        last_was_date_item = true;
        ++i;
        continue;
      }
      if (t.kind == Token::kSeparator) {
        // A date separator joins two date items; the time reads its own ':' separators.
        if (!last_was_date_item || pending_separator || pending_space) return false;
        if (t.text[0] != locale_.date_separator && t.text[0] != u'-') return false;
        pending_separator = t.text[0];
        ++i;
        continue;
      }
      // A number: the start of a time when ':' or a marker follows, else a date item.
      clock_just_ended_ = false;
      if (StartsClock(i)) {
        if (!out.clock.empty() || pending_separator) return false;
        if (!ReadClock(i, out)) return false;
        last_was_date_item = false;
        pending_space = false;
        continue;
      }
      if (!JoinDateItem(out, last_was_date_item, pending_separator, pending_space)) return false;
      out.date_numbers.push_back(&t);
      last_was_date_item = true;
      ++i;
    }
    return !pending_separator;
  }

 private:
  // Checks how a new date item joins the one before it: one kind of date separator throughout,
  // or blanks and commas.
  bool JoinDateItem(Parsed& out, bool after_date_item, char16_t& separator, bool& space) {
    if (after_date_item) {
      if (separator) {
        if (out.date_separator && out.date_separator != separator) return false;
        out.date_separator = separator;
      } else {
        out.date_with_spaces = true;
      }
    } else if (!out.date_numbers.empty() || out.month_name) {
      return false;  // the date was interrupted by a time
    }
    separator = 0;
    space = false;
    return true;
  }

  bool StartsClock(size_t i) const {
    size_t next = i + 1;
    if (next < tokens_.size() && tokens_[next].kind == Token::kSeparator && tokens_[next].text[0] == u':')
      return true;
    while (next < tokens_.size() && tokens_[next].kind == Token::kSpace) ++next;
    return next < tokens_.size() && tokens_[next].kind == Token::kWord && MarkerOf(locale_, tokens_[next].text);
  }

  bool ReadClock(size_t& i, Parsed& out) {
    out.clock.push_back(tokens_[i].value);
    if (tokens_[i].text.size() > 2) return false;
    ++i;
    while (i + 1 < tokens_.size() && tokens_[i].kind == Token::kSeparator && tokens_[i].text[0] == u':') {
      const Token& part = tokens_[i + 1];
      if (part.kind != Token::kNumber || part.text.size() > 2 || out.clock.size() == 3) return false;
      out.clock.push_back(part.value);
      i += 2;
    }
    if (i < tokens_.size() && tokens_[i].kind == Token::kSeparator && tokens_[i].text[0] == u':') return false;
    clock_just_ended_ = true;
    return true;
  }

  const LocaleData& locale_;
  const std::vector<Token>& tokens_;
  bool clock_just_ended_ = false;
};

// A year as written: one or two digits mean 1930..2029.
unsigned FullYear(const Token& t) {
  if (t.text.size() <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

WORD CurrentYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

// Fills year, month and day; false when the items cannot be a date.
bool ResolveDate(const LocaleData& locale, const Parsed& p, SYSTEMTIME& t) {
  const auto& n = p.date_numbers;
  auto plausible_day = [](const Token* d) { return d->text.size() <= 2; };
  unsigned year = 0, month = 0, day = 0;
  if (p.month_name) {
    month = p.month_name;
    if (n.size() == 1) {
      if (!plausible_day(n[0])) return false;
      day = n[0]->value;
      year = CurrentYear();
    } else if (n.size() == 2) {
      const bool year_first = n[0]->text.size() >= 3;
      day = (year_first ? n[1] : n[0])->value;
      if (!plausible_day(year_first ? n[1] : n[0])) return false;
      year = FullYear(*(year_first ? n[0] : n[1]));
    } else {
      return false;
    }
  } else {
    if (p.date_with_spaces) return false;  // bare numbers need a date separator between them
    if (n.size() == 3) {
      const Token* y;
      const Token* m;
      const Token* d;
      if (n[0]->text.size() >= 3 || locale.order == DateOrder::kYearMonthDay) y = n[0], m = n[1], d = n[2];
      else if (locale.order == DateOrder::kMonthDayYear) m = n[0], d = n[1], y = n[2];
      else d = n[0], m = n[1], y = n[2];
      if (m->text.size() > 2 || !plausible_day(d)) return false;
      year = FullYear(*y), month = m->value, day = d->value;
    } else if (n.size() == 2) {
      const bool day_first = locale.order == DateOrder::kDayMonthYear;
      const Token* m = day_first ? n[1] : n[0];
      const Token* d = day_first ? n[0] : n[1];
      if (m->text.size() > 2 || !plausible_day(d)) return false;
      year = CurrentYear(), month = m->value, day = d->value;
    } else {
      return false;
    }
  }
  if (year > 9999) return false;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  return true;
}

bool ResolveClock(const Parsed& p, SYSTEMTIME& t) {
  if (p.clock.size() == 1 && !p.marker) return false;
  unsigned hour = p.clock[0];
  if (p.marker) {
    if (hour > 12) return false;
    if (p.marker == 1 && hour == 12) hour = 0;
    if (p.marker == 2 && hour != 12) hour += 12;
  }
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(p.clock.size() > 1 ? p.clock[1] : 0);
  t.wSecond = static_cast<WORD>(p.clock.size() > 2 ? p.clock[2] : 0);
  return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59;
}

}  // namespace

HRESULT VarDateFromStr(LPCOLESTR text, LCID id, ULONG flags, DATE* result) {
  if (!text || !result) return E_INVALIDARG;
  if ((flags & VAR_DATEVALUEONLY) && (flags & VAR_TIMEVALUEONLY)) return E_INVALIDARG;
  const LocaleData* locale = kx::locale::Find(id);
  if (!locale) return DISP_E_UNKNOWNLCID;
  const std::optional<std::vector<Token>> tokens = Tokenize(text);
  if (!tokens) return DISP_E_TYPEMISMATCH;
  Parsed parsed;
  if (!Reader(*locale, *tokens).Read(parsed)) return DISP_E_TYPEMISMATCH;
  const bool has_date = !parsed.date_numbers.empty() || parsed.month_name;
  const bool has_clock = !parsed.clock.empty();
  if (!has_date && !has_clock) return DISP_E_TYPEMISMATCH;
  SYSTEMTIME t{1899, 12, 0, 30, 0, 0, 0, 0};
  if (has_date && !ResolveDate(*locale, parsed, t)) return DISP_E_TYPEMISMATCH;
  if (has_clock && !ResolveClock(parsed, t)) return DISP_E_TYPEMISMATCH;
  if (flags & VAR_DATEVALUEONLY) t.wHour = t.wMinute = t.wSecond = 0;
  if (flags & VAR_TIMEVALUEONLY) t.wYear = 1899, t.wMonth = 12, t.wDay = 30;
  DATE value = 0;
  if (!SystemTimeToVariantTime(&t, &value)) return DISP_E_TYPEMISMATCH;
  *result = value;
  return S_OK;
}
