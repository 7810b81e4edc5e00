// Small helpers of the date tests: dates from fields, fields from dates, texts of BSTRs, and a
// scope that switches the emulated locale and restores the default.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "kx/locale.h"
#include "kx/oledate.h"
#include "kx/windows.h"
#include "support/com_text.h"

inline DATE MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  DATE date = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &date));
  return date;
}

inline SYSTEMTIME Fields(DATE date) {
  SYSTEMTIME t = {};
  EXPECT_TRUE(VariantTimeToSystemTime(date, &t));
  return t;
}

using kxtest::Text;

class LocaleScope {
 public:
  explicit LocaleScope(LCID locale) { EXPECT_TRUE(KxSetUserLocale(locale)); }
  ~LocaleScope() { KxSetUserLocale(KX_LCID_EN_US); }
};
