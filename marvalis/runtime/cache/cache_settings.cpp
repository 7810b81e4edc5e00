#include "runtime/cache/cache_settings.h"

#include <mutex>

#include "kx/clock.h"
#include "runtime/constants/module_values.h"

namespace CacheManager {
namespace {

constexpr LONGLONG kFileTimeTicksPerSecond = 10000000;
constexpr LONGLONG kFileTimeOf1970 = 116444736000000000;

// The configuration's decimal reading in 64 bits: a time in seconds outgrows 32 bits in 2038,
// and a saturated value would make the manager think the last sweep lies in the future forever.
LONGLONG DecimalNumber(const CBstr& text) {
  const WCHAR* p = text.GetString();
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  constexpr LONGLONG kLargest = 0x7FFFFFFFFFFFFFFF;
  LONGLONG value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    const int digit = *p - u'0';
    if (value > (kLargest - digit) / 10) {
      value = kLargest;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The section is read by callers of the manager while its thread writes LastRunTime.
std::mutex g_sectionLock;

}  // namespace

bool IsEnabled(const CIniFile& settings) {
  std::lock_guard lock(g_sectionLock);
  if (!settings.HasSection(kSection)) return false;
  return Global::ConfigurationNumber(settings.GetValue(kSection, kEnableKey)) != 0;
}

bool IsTimeToManage(const CIniFile& settings, LONGLONG nowSeconds) {
  std::lock_guard lock(g_sectionLock);
  if (!settings.HasSection(kSection)) return true;
  const CBstr lastText = settings.GetValue(kSection, kLastRunTimeKey);
  const LONGLONG last = lastText.IsEmpty() ? 0 : DecimalNumber(lastText);
  if (last == 0) return true;
  const CBstr periodText = settings.GetValue(kSection, kCleanupPeriodKey);
  const LONGLONG period = periodText.IsEmpty() ? kDefaultCleanupPeriodSeconds : Global::ConfigurationNumber(periodText);
  // A LastRunTime far in the past or future must not overflow the difference.
  if (last < 0 && nowSeconds > 0x7FFFFFFFFFFFFFFF + last) return true;
  if (last > 0 && nowSeconds < static_cast<LONGLONG>(-0x7FFFFFFFFFFFFFFF) + last) return false;
  return nowSeconds - last >= period;
}

void StoreLastRunTime(CIniFile& settings, LONGLONG nowSeconds) {
  std::lock_guard lock(g_sectionLock);
  CBstr text;
  text.Format(u"%I64d", nowSeconds);
  settings.Section(kSection)[CBstr(kLastRunTimeKey)] = text;
}

bool SizeLimitBytes(const CIniFile& settings, ULONGLONG diskTotalBytes, ULONGLONG* limitBytes) {
  std::lock_guard lock(g_sectionLock);
  LONGLONG megabytes = static_cast<LONGLONG>(diskTotalBytes / kDiskSliceBytes * kMegabytesPerSlice);
  const CBstr configured = settings.GetValue(kSection, kMaxSizeKey);
  if (!configured.IsEmpty()) megabytes = Global::ConfigurationNumber(configured);
  if (megabytes < kSmallestLimitMegabytes) return false;
  const ULONGLONG bytes = static_cast<ULONGLONG>(megabytes) * kMegabyte;
  *limitBytes = bytes < diskTotalBytes ? bytes : diskTotalBytes;
  return true;
}

LONGLONG FileTimeToSeconds(const FILETIME& time) {
  const LONGLONG ticks =
      static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kFileTimeOf1970) / kFileTimeTicksPerSecond;
}

LONGLONG NowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return FileTimeToSeconds(now);
}

}  // namespace CacheManager
