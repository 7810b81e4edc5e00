/*
 * Reads a logger's settings with their defaults, and formats the folder name and times that go
 * into log lines and file names.
 */
#include "log/log_settings.h"

#include "files/file_methods.h"
#include "kx/format.h"
#include "settings/settings.h"
#include "text/string_methods.h"

LogSettings ReadLogSettings(std::u16string_view section) {
  LogSettings settings;
  settings.mask = ReadRegistrySetting(section, u"MASK", u"None");
  settings.folder = ReadRegistrySetting(section, u"PATH", u"c:\\tmp\\");
  if (settings.folder.empty() || settings.folder.back() != u'\\') settings.folder += u'\\';
  if (!TryStrToInt(ReadRegistrySetting(section, u"MAX LINES", u"10000"), settings.maxLines)) settings.maxLines = 10000;
  // Zero and negative values are raised as well. The floor also keeps the limit above 64, the
  // value up to which RollingLog opens no file.
  if (settings.maxLines < 100) settings.maxLines = 100;
  return settings;
}

std::u16string GetModuleFolderName() {
  const std::u16string folder = RemoveBackslash(GetModuleDir());
  // "C:\App\Bin\" gives "Bin"; with its trailing backslash left on, the result would be empty.
  // Without any backslash, npos + 1 wraps to 0 and the whole text is returned.
  return folder.substr(folder.rfind(u'\\') + 1);
}

// The loggers' own patterns: no module-wide date format is read or changed.
std::u16string LogLineTime(const SYSTEMTIME& t) {
  return KxFormat(u"%02u.%02u.%02u-%02u:%02u:%02u", unsigned{t.wDay}, unsigned{t.wMonth}, unsigned(t.wYear % 100),
                  unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
}

std::u16string LogFileTime(const SYSTEMTIME& t) {
  // 5 March, 09:07:03 gives "0503_090703"; colons, as used in the line stamp, are not allowed in
  // Windows file names.
  return KxFormat(u"%02u%02u_%02u%02u%02u", unsigned{t.wDay}, unsigned{t.wMonth}, unsigned{t.wHour},
                  unsigned{t.wMinute}, unsigned{t.wSecond});
}
