// The sizes of a code page's characters. Every code page of kx/codepage.h is UTF-8: MaxCharSize 4,
// the default character "?", no lead-byte ranges. Other code pages fail with ERROR_INVALID_PARAMETER.
#pragma once

#include "kx/types.h"

#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12
struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};
typedef CPINFO* LPCPINFO;
BOOL GetCPInfo(UINT code_page, LPCPINFO info);
