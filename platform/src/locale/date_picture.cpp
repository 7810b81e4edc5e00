/*
 * Turns dates and times into text by following a picture such as "dd/MM/yyyy" or "h:mm tt". Split
 * cuts the picture into letter runs and literals, and the two format functions replace each run
 * with a number or a locale name. For times, the flags first remove pieces from the list. The
 * formatters do not check their input, so callers run the validity checks beforehand.
 */
#include "date_picture.h"

#include <vector>

#include "../system/time_convert.h"
#include "kx/locale.h"

namespace kx::locale {
namespace {

// A picture split into runs of one picture letter and literal texts.
struct Piece {
  char16_t letter = 0;  // 0 for a literal
  size_t count = 0;
  std::u16string text;
};

// Only characters in `letters` form runs; others are literal, so an "H" in a date picture is
// copied as it stands.
std::vector<Piece> Split(std::u16string_view picture, std::u16string_view letters) {
  std::vector<Piece> pieces;
  // Adjacent literal text, quoted or not, is gathered into one piece. DropWithSeparator relies on
  // this to remove a whole separator at once.
  auto literal = [&pieces]() -> std::u16string& {
    if (pieces.empty() || pieces.back().letter != 0) pieces.push_back(Piece{});
    return pieces.back().text;
  };
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text; '' inside or outside a quote is one quote; an open quote runs to the end.
      ++i;
      if (i < picture.size() && picture[i] == u'\'') {
        literal() += u'\'';
        ++i;
        continue;
      }
      // In 'o''clock' the doubled quote adds one quote and reading goes on; the single one after
      // "clock" ends the text, giving o'clock.
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            literal() += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal() += picture[i++];
      }
      continue;
    }
    if (letters.find(c) != std::u16string_view::npos) {
      size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      pieces.push_back(Piece{c, run, {}});
      i += run;
      continue;
    }
    literal() += c;
    ++i;
  }
  return pieces;
}

// The loop body runs at least once, so 0 gives "0". Padding only widens: 5 with two digits gives
// "05", while 2024 stays whole.
std::u16string Number(unsigned value, size_t min_digits) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  while (digits.size() < min_digits) digits.insert(digits.begin(), u'0');
  return digits;
}

// Drops the picture pieces for which `drop` is true with the literal just before each, so that
// "h:mm:ss tt" without seconds and marker reads "h:mm".
template <class Drop>
void DropWithSeparator(std::vector<Piece>& pieces, Drop drop) {
  std::vector<Piece> kept;
  for (Piece& piece : pieces) {
    if (piece.letter != 0 && drop(piece)) {
      // Looks at the kept pieces, not the original ones, so a literal already removed with an
      // earlier piece is not taken twice.
      if (!kept.empty() && kept.back().letter == 0) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  pieces = std::move(kept);
}

}  // namespace

bool IsValidCalendarDate(const SYSTEMTIME& time) {
  // The month is tested before DaysInMonth is called with it.
  return time.wYear >= 1 && time.wYear <= 9999 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
         time.wDay <= kx::sys::DaysInMonth(time.wYear, time.wMonth);
}

bool IsValidClockTime(const SYSTEMTIME& time) {
  return time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59 && time.wMilliseconds <= 999;
}

int DayOfWeek(const SYSTEMTIME& time) {
  const int64_t day = kx::sys::DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  // The remainder is negative before 1970, hence the added 7: day -1 gives -1 + 7 + 4 = 10, and 10
  // % 7 = 3, Wednesday with Sunday as 0.
  return static_cast<int>(((day % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

// The date must be valid, because the month indexes the name tables.
std::u16string FormatDatePicture(const LocaleData& locale, const SYSTEMTIME& time, std::u16string_view picture) {
  std::u16string out;
  for (const Piece& piece : Split(picture, u"dMy")) {
    switch (piece.letter) {
      case 0: out += piece.text; break;
      case u'd':
        if (piece.count <= 2) out += Number(time.wDay, piece.count);
        else if (piece.count == 3) out += locale.day_abbreviations[DayOfWeek(time)];
        else out += locale.days[DayOfWeek(time)];
        break;
      case u'M':
        if (piece.count <= 2) out += Number(time.wMonth, piece.count);
        else if (piece.count == 3) out += locale.month_abbreviations[time.wMonth - 1];
        else out += locale.months[time.wMonth - 1];
        break;
      case u'y':
        // For 2005, "y" gives "5", "yy" gives "05", and three or more letters give the full year
        // without padding.
        if (piece.count <= 2) out += Number(time.wYear % 100, piece.count);
        else out += Number(time.wYear, 1);
        break;
    }
  }
  return out;
}

std::u16string FormatTimePicture(const LocaleData& locale, const SYSTEMTIME& time, std::u16string_view picture,
                                 DWORD flags) {
  std::vector<Piece> pieces = Split(picture, u"hHmst");
  // With both flags set, this one wins: "h:mm:ss tt" becomes "h tt".
  if (flags & TIME_NOMINUTESORSECONDS)
    DropWithSeparator(pieces, [](const Piece& p) { return p.letter == u'm' || p.letter == u's'; });
  else if (flags & TIME_NOSECONDS)
    DropWithSeparator(pieces, [](const Piece& p) { return p.letter == u's'; });
  if (flags & TIME_NOTIMEMARKER) DropWithSeparator(pieces, [](const Piece& p) { return p.letter == u't'; });
  const bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
  std::u16string out;
  for (const Piece& piece : pieces) {
    // Runs longer than two letters count as two.
    const size_t digits = piece.count >= 2 ? 2 : 1;
    switch (piece.letter) {
      case 0: out += piece.text; break;
      case u'h':
        if (force24) out += Number(time.wHour, digits);
        else out += Number(time.wHour % 12 == 0 ? 12 : time.wHour % 12, digits);
        break;
      case u'H': out += Number(time.wHour, digits); break;
      case u'm': out += Number(time.wMinute, digits); break;
      case u's': out += Number(time.wSecond, digits); break;
      case u't': {
        std::u16string_view marker = time.wHour < 12 ? locale.am : locale.pm;
        // A single "t" gives the marker's first character; an empty marker adds nothing.
        out += piece.count == 1 ? marker.substr(0, 1) : marker;
        break;
      }
    }
  }
  return out;
}

}  // namespace kx::locale
