/*
 * Converts, compares, trims and cuts text, with some results depending on a process-wide Far East
 * setting. TakeFarEastValues sets it from a locale; until then it is off, and IsLeadByteAt,
 * IsTrailByteAt and IsHalfWidthKatakana answer false. The lead and trail tests work on surrogate
 * pairs, not bytes, and count positions from 1. TrimRightDBCS builds on them, while LeftStrDBCS
 * and PosAnsi respect pairs whatever the setting.
 */
#include "text/string_methods.h"

#include <atomic>
#include <cerrno>

#include "kx/format.h"
#include "kx/text.h"
#include "text/exceptions.h"
#include "text/string_list.h"

namespace {

std::atomic<bool> g_farEast{false};
std::atomic<int> g_farEastLanguage{0};

constexpr LCID kJapanese = 17;
constexpr LCID kKorean = 18;
constexpr LCID kChinese = 4;

std::u16string ReplaceMarker(std::u16string_view text, std::u16string_view marker, const char16_t* failure) {
  try {
    std::u16string result;
    for (size_t at; (at = text.find(marker)) != std::u16string_view::npos;) {
      result.append(text.substr(0, at)).append(u"\r\n");
      // The search goes on behind the marker, so inserted line breaks are not searched.
      text.remove_prefix(at + marker.size());
    }
    result.append(text);
    return result;
  } catch (const Exception& error) {
    throw Exception(KxFormat(failure, error.Message().c_str()));
  }
}

bool IsTrimmed(char16_t ch) { return ch <= u' '; }

}  // namespace

bool TryStrToInt(std::u16string_view text, int32_t& value) {
  // Checking the first character keeps out leading blanks, which wcstol would skip.
  if (text.empty() || !(text[0] == u'-' || text[0] == u'+' || (text[0] >= u'0' && text[0] <= u'9'))) return false;
  const std::u16string copy(text);
  char16_t* end = nullptr;
  errno = 0;
  const LONG number = wcstol(copy.c_str(), &end, 10);
  // The whole copy must be used up: "12a" stops before the "a" and a lone "-" converts nothing, so
  // both fail. errno is cleared beforehand because wcstol does not reset it on success.
  if (errno == ERANGE || end != copy.c_str() + copy.size()) return false;
  value = number;
  return true;
}

void TakeFarEastValues(LCID locale) {
  // The low ten bits of a locale hold its primary language: 1041 (0x411) gives 17, Japanese.
  const LCID primary = locale & 0x3FF;
  g_farEast = primary == kJapanese || primary == kKorean || primary == kChinese;
  // Chinese gets 0, the same as a locale outside the Far East, so only IsFarEast tells those two
  // apart.
  g_farEastLanguage = primary == kJapanese ? 1 : primary == kKorean ? 2 : 0;
}

bool IsFarEast() { return g_farEast; }

int GetFarEastLanguage() { return g_farEastLanguage; }

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  return true;
}

std::u16string ReplaceNewLine(std::u16string_view text) {
  return ReplaceMarker(text, u"<\\n>", u"SW problem in ReplaceNewLine: %s");
}

std::u16string ReplaceNewLine2(std::u16string_view text) {
  return ReplaceMarker(text, u"</n>", u"SW problem in ReplaceNewLine2: %s");
}

bool IsLeadByteAt(std::u16string_view text, size_t position) {
  if (!IsFarEast() || position < 1 || position > text.size() || !KxIsHighSurrogate(text[position - 1])) return false;
  // Walks from the start, two units per high surrogate, and checks whether a character begins at
  // the position. In D83D D83D the second unit is no lead, as the walk goes from 1 to 3.
  size_t at = 1;
  while (at < position) at += KxIsHighSurrogate(text[at - 1]) ? 2 : 1;
  return at == position;
}

bool IsTrailByteAt(std::u16string_view text, size_t position) {
  return IsFarEast() && position > 1 && position <= text.size() && IsLeadByteAt(text, position - 1);
}

std::u16string LowerCaseFileName(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) c = KxCharLower(c);
  return result;
}

std::u16string UpperCaseFileName(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) c = KxCharUpper(c);
  return result;
}

size_t PosAnsi(std::u16string_view part, std::u16string_view text) {
  const size_t at = FindWholeUnits(text, part);
  return at == std::u16string_view::npos ? 0 : at + 1;
}

std::u16string TrimRightDBCS(std::u16string_view text) {
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  std::u16string result(text);
  // A lead unit left at the end gets one blank behind it, so the result can be a unit longer than
  // the trimmed text.
  if (IsFarEast() && !result.empty() && IsLeadByteAt(result, result.size())) result += u' ';
  return result;
}

std::u16string TrimDBCS(std::u16string_view text) {
  const std::u16string right = TrimRightDBCS(text);
  size_t first = 0;
  while (first < right.size() && IsTrimmed(right[first])) ++first;
  // The appended blank survives, since the lead unit before it stops the loop.
  return right.substr(first);
}

bool IsHalfWidthKatakana(char16_t ch) { return GetFarEastLanguage() == 1 && ch >= 0xFF61 && ch <= 0xFF9F; }

bool IsAlphaNumericChar(char16_t ch) { return IsCharAlphaNumericW(ch) || IsHalfWidthKatakana(ch); }

std::u16string ReplaceNonAlphaNumeric(std::u16string_view text) {
  std::u16string result(text);
  // Surrogates are left alone so that pairs stay whole; "a-b" becomes "a_b".
  for (char16_t& c : result)
    if (!KxIsHighSurrogate(c) && !KxIsLowSurrogate(c) && !IsAlphaNumericChar(c)) c = u'_';
  return result;
}

std::u16string LeftStrDBCS(std::u16string_view text, size_t count) {
  if (count >= text.size()) return std::u16string(text);
  // A cut inside a pair drops its first half too: "x" plus a pair, cut to 2 units, gives "x".
  if (count > 0 && KxIsHighSurrogate(text[count - 1])) --count;
  return std::u16string(text.substr(0, count));
}
