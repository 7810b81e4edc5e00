// The Windows version the module runs on, as the texts written into new runs.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The name of a version, from the table of known versions (the names from Vista on end with a
// blank). Unknown combinations leave `name` as it was.
void WindowsVersionName(DWORD platformId, DWORD major, DWORD minor, BYTE productType, CBstr& name);
// "C" becomes "OSR2" and "A" "SE" (any case); other texts stay.
CBstr ServicePackText(const WCHAR* csdVersion);
// "Build " and the build number for platform ids 1 and 2, "Build " alone otherwise.
CBstr BuildText(DWORD platformId, DWORD buildNumber);

// Fills the name, service-pack and build texts of the running system. 0, or the error of a
// failing version query.
HRESULT GetOSVersionInfo(CBstr& name, CBstr& servicePack, CBstr& build);
// The field-record text with RN_OS_NAME, RN_OS_SP and RN_OS_BUILD (each cut to 70 characters);
// result is untouched when the version query fails, whose error is returned.
HRESULT GetOSRecordText(CBstr& result);

}  // namespace Global
