/*
 * Both drive-mapping calls touch nothing: once their pointer checks pass, they report that no
 * connection or network exists.
 */
#include "kx/hresult.h"
#include "kx/wnet.h"

DWORD WNetGetConnectionW(LPCWSTR local_name, LPWSTR, LPDWORD length) {
  if (!local_name || !length) return ERROR_INVALID_PARAMETER;
  return ERROR_NOT_CONNECTED;
}

DWORD WNetAddConnection2W(LPNETRESOURCEW resource, LPCWSTR, LPCWSTR, DWORD) {
  if (!resource || !resource->lpRemoteName) return ERROR_INVALID_PARAMETER;
  return ERROR_NO_NETWORK;
}
