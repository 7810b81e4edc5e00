/*
 * Holds the fixed table of locales and the process-wide id of the user locale, and answers which
 * table row serves a given id. Find maps the default aliases and the user's own id to Current, and
 * looks up other ids in the table. Current falls back to the en-US row when the user's id has no
 * row, so it has a result for every id that KxSetUserLocale accepts.
 */
#include "locale_data.h"

#include <atomic>

#include "kx/locale.h"

namespace kx::locale {
namespace {

// Fills the last four members of LocaleData by position: months, month abbreviations, days, day
// abbreviations. The order must follow the struct.
#define KX_ENGLISH_NAMES                                                                               \
  {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",     \
   u"October", u"November", u"December"},                                                              \
      {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"}, \
      {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},          \
      {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"}

// Rows are initialised by position, so a new member of LocaleData needs a value in each row. The
// en-US row must stay, because Current dereferences it without a test.
constexpr LocaleData kLocales[] = {
    {KX_LCID_EN_US, u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm:ss tt", u"AM", u"PM", u'/', u':', u'.', u',',
     DateOrder::kMonthDayYear, KX_ENGLISH_NAMES},
    {KX_LCID_EN_GB, u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm:ss", u"AM", u"PM", u'/', u':', u'.', u',',
     DateOrder::kDayMonthYear, KX_ENGLISH_NAMES},
    {KX_LCID_DE_DE, u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss", u"", u"", u'.', u':', u',', u'.',
     DateOrder::kDayMonthYear,
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
      u"November", u"Dezember"},
     {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
     {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"}},
    {LOCALE_INVARIANT, u"MM/dd/yyyy", u"dddd, dd MMMM yyyy", u"HH:mm:ss", u"AM", u"PM", u'/', u':', u'.', u',',
     DateOrder::kMonthDayYear, KX_ENGLISH_NAMES},
};

const LocaleData* Known(LCID id) {
  for (const LocaleData& data : kLocales)
    if (data.id == id) return &data;
  return nullptr;
}

// The user locale's id; a valid id without tables of its own is served with the en-US texts.
std::atomic<LCID>& UserLocale() {
  // Being local to the function, the id is set up on first use, also when that happens during
  // static initialisation elsewhere.
  static std::atomic<LCID> user{KX_LCID_EN_US};
  return user;
}

// A locale id names a language (its low ten bits are not zero) and holds nothing above the sort
// id; the default aliases have no language part.
bool IsValidLocaleId(LCID id) { return (id & 0x3FFu) != 0 && (id & 0xFFF00000u) == 0; }

}  // namespace

const LocaleData* Find(LCID id) {
  // The flag is taken off first, since an id that carries it would match neither an alias nor a
  // row.
  id &= ~LOCALE_NOUSEROVERRIDE;
  // The user's id is compared as well, so an id without a row still gets the en-US texts while it
  // is the user locale; at other times it gives null.
  if (id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_NEUTRAL || id == UserLocale().load())
    return &Current();
  return Known(id);
}

const LocaleData& Current() {
  const LocaleData* data = Known(UserLocale().load());
  return data ? *data : *Known(KX_LCID_EN_US);
}

}  // namespace kx::locale

// This is the id as it was set, which can differ from the id of the row that Current returns.
LCID GetUserDefaultLCID() { return kx::locale::UserLocale().load(); }
LCID GetSystemDefaultLCID() { return kx::locale::UserLocale().load(); }

BOOL KxSetUserLocale(LCID id) {
  // A refused id leaves the earlier user locale in force.
  if (!kx::locale::IsValidLocaleId(id)) return FALSE;
  kx::locale::UserLocale().store(id);
  return TRUE;
}
