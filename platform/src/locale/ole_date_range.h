// Shared facts about OLE dates for the conversions of the platform layer.
#pragma once

#include <cmath>
#include <cstdint>

namespace kx::locale {

// Below zero the fraction is a time on the day of the whole part, so every value above
// -657435 lies on 100-01-01 or later; 2958466 is the day after 9999-12-31.
constexpr double kMinOleDateExclusive = -657435.0;
constexpr double kMaxOleDateExclusive = 2958466.0;

inline bool IsValidOleDate(double value) {
  return std::isfinite(value) && value > kMinOleDateExclusive && value < kMaxOleDateExclusive;
}

// The day number (days from 1970-01-01) of OLE day 0, 1899-12-30.
int64_t DayNumberOfOleZero();

}  // namespace kx::locale
