/*
 * Describes the running Windows as three texts and packs them into one field record.
 * GetOSRecordText calls GetOSVersionInfo, which queries the system once and passes the parts
 * through the name table, the service-pack mapping and the build text. The output texts are
 * written only after the query has succeeded.
 */
#include "runtime/system/os_version.h"

#include "kx/environment.h"
#include "kx/format.h"
#include "runtime/errors/make_error.h"
#include "runtime/names/name_constants.h"
#include "runtime/records/cfrec.h"

namespace Global {
namespace {

constexpr DWORD kAny = 0xFFFFFFFF;

struct VersionName {
  DWORD platform;  // 2 stands for 2 or more
  DWORD major;
  DWORD minor;
  const WCHAR* workstation;
  const WCHAR* other;  // other product types
};

// The first matching row wins. Version 6.1 gives "Windows 7 " for product type 1 and "Windows
// Server 2008 R2 " for others; 5.2 has no row. All 10.x versions share the last row, whatever
// their build.
constexpr VersionName kVersionNames[] = {
    {0, kAny, kAny, u"Win32s on Windows 3.1", u"Win32s on Windows 3.1"},
    {1, kAny, 0, u"Windows 95", u"Windows 95"},
    {1, kAny, 10, u"Windows 98", u"Windows 98"},
    {1, kAny, 90, u"Windows ME", u"Windows ME"},
    {2, 3, kAny, u"Windows NT 3.51", u"Windows NT 3.51"},
    {2, 4, kAny, u"Windows NT 4.0", u"Windows NT 4.0"},
    {2, 5, 0, u"Windows 2000", u"Windows 2000"},
    {2, 5, 1, u"Windows XP", u"Windows XP"},
    {2, 6, 0, u"Windows Vista ", u"Windows Server 2008 "},
    {2, 6, 1, u"Windows 7 ", u"Windows Server 2008 R2 "},
    {2, 6, 2, u"Windows 8 ", u"Windows Server 2012 "},
    {2, 6, 3, u"Windows 8.1 ", u"Windows Server 2012 R2 "},
    {2, 10, kAny, u"Windows 10 ", u"Windows Server 2016 "},
};

constexpr BYTE kWorkstation = 1;
constexpr int kColumnWidth = 70;

bool Matches(DWORD wanted, DWORD actual) { return wanted == kAny || wanted == actual; }

}  // namespace

void WindowsVersionName(DWORD platformId, DWORD major, DWORD minor, BYTE productType, CBstr& name) {
  // Platform ids above 2 are looked up in the rows for 2.
  const DWORD platform = platformId >= 2 ? 2 : platformId;
  for (const VersionName& entry : kVersionNames) {
    if (entry.platform != platform || !Matches(entry.major, major) || !Matches(entry.minor, minor)) continue;
    name = productType == kWorkstation ? entry.workstation : entry.other;
    return;
  }
}

CBstr ServicePackText(const WCHAR* csdVersion) {
  CBstr text(csdVersion);
  if (text.CompareNoCase(u"C") == 0) return CBstr(u"OSR2");
  if (text.CompareNoCase(u"A") == 0) return CBstr(u"SE");
  return text;
}

CBstr BuildText(DWORD platformId, DWORD buildNumber) {
  if (platformId == 1 || platformId == 2) return CBstr(KxFormat(u"Build %lu", buildNumber).c_str());
  return CBstr(u"Build ");
}

HRESULT GetOSVersionInfo(CBstr& name, CBstr& servicePack, CBstr& build) {
  OSVERSIONINFOEXW info{};
  // The size tells RtlGetVersion that this is the extended structure, whose wProductType picks
  // between the two name columns.
  info.dwOSVersionInfoSize = sizeof info;
  if (RtlGetVersion(reinterpret_cast<RTL_OSVERSIONINFOW*>(&info)) != STATUS_SUCCESS) return MakeFormatError(u"", 0);
  // An unknown version leaves name as the caller passed it, while the other two texts are still
  // set.
  WindowsVersionName(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.wProductType, name);
  servicePack = ServicePackText(info.szCSDVersion);
  build = BuildText(info.dwPlatformId, info.dwBuildNumber);
  return S_OK;
}

HRESULT GetOSRecordText(CBstr& result) {
  // The locals start empty, so an unknown version gives an empty name here, and result changes
  // only once the whole record is built.
  CBstr name, servicePack, build;
  const HRESULT hr = GetOSVersionInfo(name, servicePack, build);
  if (FAILED(hr)) return hr;
  CFRec record;
  record.AddItem(RUN_OS_NAME, name.Left(kColumnWidth));
  record.AddItem(RUN_OS_SP, servicePack.Left(kColumnWidth));
  record.AddItem(RUN_OS_BUILD, build.Left(kColumnWidth));
  result = record.GetRecordString();
  return hr;
}

}  // namespace Global
