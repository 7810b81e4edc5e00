// GUID creation and the braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "kx/hresult.h"
#include "kx/types.h"

typedef CLSID* LPCLSID;

// A version-4 (random) GUID from the operating system's random source.
HRESULT CoCreateGuid(GUID* guid);
// Writes the upper-case braced text; returns the characters written including the terminator
// (39), or 0 when max is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int max);
// The braced text in task memory (CoTaskMemFree).
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Braced text, hex digits of either case; anything else is CO_E_CLASSSTRING. (Program ids are
// not looked up here.)
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
