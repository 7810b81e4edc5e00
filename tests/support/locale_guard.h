// Switches the emulated user locale for one test and restores en-US afterwards.
#pragma once

#include <gtest/gtest.h>

#include "kx/locale.h"

class LocaleGuard {
 public:
  explicit LocaleGuard(LCID locale) { EXPECT_TRUE(KxSetUserLocale(locale)); }
  ~LocaleGuard() { KxSetUserLocale(KX_LCID_EN_US); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;
};
