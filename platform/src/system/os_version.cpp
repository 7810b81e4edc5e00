/*
 * Fills in the Windows version that both query calls report, 10.0.19045 unless KX_WINDOWS_VERSION
 * names another. The two entry points share one filler and differ only in how they signal failure.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kx/environment.h"
#include "kx/hresult.h"
#include "last_error.h"

namespace {

bool FillVersion(OSVERSIONINFOW* info) {
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) return false;
  unsigned major = 10, minor = 0, build = 19045;
  if (const char* configured = std::getenv("KX_WINDOWS_VERSION"); configured && *configured) {
    unsigned a = 0, b = 0, c = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "10.0.22000" converts three fields and passes, while
    // "10.0.22000x" converts four and "10.0" two, so both keep the default.
    if (std::sscanf(configured, "%u.%u.%u%c", &a, &b, &c, &rest) == 3) {
      major = a;
      minor = b;
      build = c;
    } else {
      std::fprintf(stderr, "kxplatform: KX_WINDOWS_VERSION \"%s\" is not major.minor.build; using 10.0.19045\n",
                   configured);
    }
  }
  // Clears all but the caller's size field, which tells the two structure forms apart.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEXW)) reinterpret_cast<OSVERSIONINFOEXW*>(info)->wProductType = VER_NT_WORKSTATION;
  return true;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info || !FillVersion(info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) {
  return info && FillVersion(info) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}
