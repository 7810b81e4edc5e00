// Kernel object handles: events, mutexes, semaphores, threads and files share one handle table.
#pragma once

#include "kx/types.h"

// Closes any handle of that table. An unknown handle gives FALSE with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

// Pseudo-handles: valid without closing, naming the caller's process and thread.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Access rights shared by files, registry keys and other objects.
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000u
#define MAXIMUM_ALLOWED 0x02000000u
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
