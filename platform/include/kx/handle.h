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
