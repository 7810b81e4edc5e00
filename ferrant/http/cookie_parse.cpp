/*
 * Turns header lines, cookie texts and cookie dates into structures, and cookie texts back into
 * forms that leave the values out. A response passes through ParseSetCookieHeaders, which isolates
 * the values, and then ParseSetCookie, which reads one value and hands its expires attribute to
 * ParseCookieDate. A plain cookie text goes through SplitCookie and ParseCookiePair instead. Both
 * paths cut, trim and check pairs with the same kx functions, so they agree on what a cookie is.
 * No state is kept between calls.
 */
#include "http/cookie_parse.h"

#include <array>

#include "kx/clock.h"
#include "support/case_folding.h"
#include "support/string_methods.h"

namespace {

std::u16string_view Trim(std::u16string_view text) { return KxTrimCookieBlanks(text); }

std::u16string Lower(std::u16string_view text) {
  std::u16string result(text);
  LowerCaseInPlace(result);
  return result;
}

// Folds `a` alone, so lowerB must already be lower case: a capital letter in it would never match.
// The size test lets one index serve both texts.
bool EqualsNoCase(std::u16string_view a, std::u16string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseUnit(a[i]) != lowerB[i]) return false;
  }
  return true;
}

bool HasControlCharacter(std::u16string_view text) { return KxCookieTextHasControlCharacter(text); }

template <typename Visit>
void ForEachPiece(std::u16string_view text, Visit visit) {
  for (std::u16string_view piece : KxCookiePieces(text)) visit(piece);
}

// Cookie-date tokens are separated by every character outside digits, letters and ":".
bool IsDateDelimiter(char16_t c) {
  return !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u':');
}

// Reads the digits at the start of the token and leaves what follows them to the caller, with
// their count in `used`. With one to two digits allowed, "09" gives 9 and "18:14" gives 18 with
// used 2, while "2021" fails because a third digit follows. `value` and `used` are written on
// failure too. Callers allow at most four digits, so the sum cannot overflow.
bool LeadingDigits(std::u16string_view token, size_t minDigits, size_t maxDigits, int& value, size_t& used) {
  used = 0;
  value = 0;
  while (used < token.size() && used < maxDigits && token[used] >= u'0' && token[used] <= u'9') {
    value = value * 10 + (token[used] - u'0');
    ++used;
  }
  if (used < minDigits) return false;
  // More digits than allowed make the token something else.
  return !(used < token.size() && token[used] >= u'0' && token[used] <= u'9');
}

// Ranges are not checked here: "99:99:99" passes and ParseCookieDate refuses it at its end. A
// failure can leave fields half written, as "09" sets the hour before the missing ":" is noticed.
// That does no harm, since a token that succeeds writes all three.
bool ParseTimeToken(std::u16string_view token, int& hour, int& minute, int& second) {
  int* fields[] = {&hour, &minute, &second};
  for (int i = 0; i < 3; ++i) {
    size_t used = 0;
    if (!LeadingDigits(token, 1, 2, *fields[i], used)) return false;
    token.remove_prefix(used);
    if (i < 2) {
      if (token.empty() || token.front() != u':') return false;
      token.remove_prefix(1);
    }
  }
  return true;
}

// Compares the first three characters, so "Jun" and "June" both give 6. Zero means no month.
int MonthOfToken(std::u16string_view token) {
  static constexpr std::array<std::u16string_view, 12> kMonths = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                                  u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
  if (token.size() < 3) return 0;
  const std::u16string prefix = Lower(token.substr(0, 3));
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (prefix == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The table is indexed by month - 1, so the month must be 1 to 12. ParseCookieDate gets here only
// after MonthOfToken has found one.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsCookieAttributeName(std::u16string_view name) {
  static constexpr std::array<std::u16string_view, 9> kAttributes = {
      u"comment", u"domain", u"expires", u"httponly", u"max-age", u"path", u"samesite", u"secure", u"version"};
  for (std::u16string_view attribute : kAttributes) {
    if (EqualsNoCase(name, attribute)) return true;
  }
  return false;
}

std::vector<std::u16string> SplitCookie(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  // The test looks at the whole text, not at each piece: "a; b=1" gives both "a" and "b=1", while
  // "a; b" gives nothing. A piece without "=" is left for ParseCookiePair to refuse.
  if (text.find(u'=') == std::u16string_view::npos) return pieces;
  ForEachPiece(text, [&](std::u16string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

bool ParseCookiePair(std::u16string_view piece, TCookiePair& pair) {
  return KxParseCookiePair(piece, pair.name, pair.value);
}

std::vector<TCookiePair> CookiePairsOfText(std::u16string_view text) {
  std::vector<TCookiePair> pairs;
  for (const std::u16string& piece : SplitCookie(text)) {
    TCookiePair pair;
    // Attribute names are filtered out so that a text shaped like a Set-Cookie value adds no false
    // cookies: "a=1; Path=/; b=2" gives a and b.
    if (ParseCookiePair(piece, pair) && !IsCookieAttributeName(pair.name)) pairs.push_back(std::move(pair));
  }
  return pairs;
}

bool CookieTextDropsAPiece(std::u16string_view text) { return KxCookieTextDropsAPiece(text); }

std::vector<std::u16string> ParseSetCookieHeaders(const std::vector<std::u16string>& headerLines) {
  static constexpr std::u16string_view kName = u"set-cookie:";
  std::vector<std::u16string> values;
  for (const std::u16string& line : headerLines) {
    const std::u16string_view trimmed = Trim(line);
    // The colon is part of the compared name, so "Set-Cookie2: a=1" does not match.
    if (trimmed.size() < kName.size() || !EqualsNoCase(trimmed.substr(0, kName.size()), kName)) continue;
    values.emplace_back(Trim(trimmed.substr(kName.size())));
  }
  return values;
}

bool ParseSetCookie(std::u16string_view headerValue, TSetCookie& cookie) {
  // Clears what an earlier call left in the caller's structure, so an attribute absent from this
  // value cannot carry over.
  cookie = TSetCookie();
  bool first = true;
  bool valid = false;
  ForEachPiece(headerValue, [&](std::u16string_view piece) {
    if (first) {
      first = false;
      valid = ParseCookiePair(piece, cookie.pair);
      return;
    }
    // After a bad first piece the remaining pieces are still visited, but their attributes are
    // ignored.
    if (!valid) return;
    const size_t equals = piece.find(u'=');
    // Without "=", `equals` is npos and substr takes the whole piece, which is how a bare "Secure"
    // or "HttpOnly" is recognised.
    const std::u16string_view name = Trim(piece.substr(0, equals));
    const std::u16string_view value =
        equals == std::u16string_view::npos ? std::u16string_view() : Trim(piece.substr(equals + 1));
    if (EqualsNoCase(name, u"domain")) {
      std::u16string_view domain = value;
      if (!domain.empty() && domain.front() == u'.') domain.remove_prefix(1);
      // An unusable domain leaves one from an earlier attribute in place, whereas an unusable path
      // below clears the earlier path. Lower case is what the jar's domain field holds.
      if (!domain.empty() && !HasControlCharacter(domain)) cookie.domain = Lower(domain);
    } else if (EqualsNoCase(name, u"path")) {
      if (!value.empty() && value.front() == u'/' && !HasControlCharacter(value)) cookie.path = std::u16string(value);
      else cookie.path.reset();
    } else if (EqualsNoCase(name, u"max-age")) {
      std::u16string_view digits = value;
      const bool negative = !digits.empty() && digits.front() == u'-';
      if (negative) digits.remove_prefix(1);
      // Leaves the visitor, not ParseSetCookie: the attribute is skipped and an earlier max-age
      // stays.
      if (digits.empty()) return;
      int64_t seconds = 0;
      for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return;
        // Digits are appended only while the value is below 10^11, so it stays under 10^12 and
        // cannot overflow. The remaining characters are still checked, and a non-digit among them
        // voids the attribute.
        if (seconds < 100000000000LL) seconds = seconds * 10 + (c - u'0');  // beyond ~3000 years: saturate
      }
      cookie.maxAgeSeconds = negative ? -seconds : seconds;
    } else if (EqualsNoCase(name, u"expires")) {
      if (const std::optional<uint64_t> date = ParseCookieDate(value)) cookie.expires = date;
    } else if (EqualsNoCase(name, u"secure")) {
      cookie.secure = true;
    } else if (EqualsNoCase(name, u"httponly")) {
      cookie.httpOnly = true;
    }
  });
  return valid;
}

// Each token goes to the first open field it fits, tried in the order time, day, month, year. In
// "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" fits none, "09" becomes the day, "Jun" the month, "2021"
// the year as it has too many digits for a day, and "GMT" is ignored. Day must be tried before
// year: in "09-Jun-21" the 21 reaches the year because the day is already taken.
std::optional<uint64_t> ParseCookieDate(std::u16string_view text) {
  bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsDateDelimiter(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !IsDateDelimiter(text[end])) ++end;
    const std::u16string_view token = text.substr(pos, end - pos);
    pos = end;
    if (token.empty()) continue;
    size_t used = 0;
    int number = 0;
    if (!haveTime && ParseTimeToken(token, hour, minute, second)) {
      haveTime = true;
    } else if (!haveDay && LeadingDigits(token, 1, 2, number, used)) {
      haveDay = true;
      day = number;
    } else if (!haveMonth && (month = MonthOfToken(token)) != 0) {
      haveMonth = true;
    } else if (!haveYear && LeadingDigits(token, 2, 4, number, used)) {
      haveYear = true;
      year = number;
    }
  }
  if (!haveTime || !haveDay || !haveMonth || !haveYear) return std::nullopt;
  // Two-digit years are given their century: 94 becomes 1994 and 21 becomes 2021. A three-digit
  // year stays as it is and fails the 1601 test, the year in which FILETIME begins.
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (year < 1601 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  FILETIME fileTime = {};
  // The weekday field stays zero because the conversion ignores it, so a wrong weekday in the text
  // does not matter.
  if (!SystemTimeToFileTime(&time, &fileTime)) return std::nullopt;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

// "a=1; b" becomes "a=***;b;", and a text without any "=" gives an empty result.
std::u16string CookieTextForLog(std::u16string_view text) {
  std::u16string result;
  for (const std::u16string& piece : SplitCookie(text)) {
    const size_t equals = piece.find(u'=');
    result.append(Trim(std::u16string_view(piece).substr(0, equals)));
    result.append(equals == std::u16string::npos ? u";" : u"=***;");
  }
  return result;
}

std::u16string CookieNamesOnly(std::u16string_view text) {
  std::u16string result;
  for (const std::u16string& piece : SplitCookie(text)) {
    result.append(Trim(std::u16string_view(piece).substr(0, piece.find(u'='))));
    result.push_back(u';');
  }
  return result;
}
