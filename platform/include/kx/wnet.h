// Network connections of drive letters. This platform has no network drives: no letter is ever
// connected (WNetGetConnectionW answers ERROR_NOT_CONNECTED) and no share can be connected
// (WNetAddConnection2W answers ERROR_NO_NETWORK).
#pragma once

#include "kx/types.h"

#define ERROR_NOT_CONNECTED 2250L
#define ERROR_NO_NETWORK 1222L

#define RESOURCETYPE_ANY 0x00000000u
#define RESOURCETYPE_DISK 0x00000001u

struct NETRESOURCEW {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPWSTR lpLocalName;
  LPWSTR lpRemoteName;
  LPWSTR lpComment;
  LPWSTR lpProvider;
};
typedef NETRESOURCEW* LPNETRESOURCEW;

// The remote name connected to `local_name` ("X:"); *length is the buffer's size in characters.
DWORD WNetGetConnectionW(LPCWSTR local_name, LPWSTR remote_name, LPDWORD length);
// Connects resource->lpRemoteName to resource->lpLocalName.
DWORD WNetAddConnection2W(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user_name, DWORD flags);
