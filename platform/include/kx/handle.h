// Kernel object handles: events, mutexes, semaphores, threads and files share one handle table.
#pragma once

#include "kx/types.h"

// Closes any handle of that table. An unknown handle gives FALSE with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

// Pseudo-handles: valid without closing, naming the caller's process and thread.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// A second handle to the object of `source`; each handle is closed on its own and keeps the
// object alive. Both process handles must be GetCurrentProcess(): there is no other process to
// reach. Handles carry no access rights of their own, so `access` and `inherit` are not used.
// DUPLICATE_CLOSE_SOURCE closes `source`, even when the duplication fails.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);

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
