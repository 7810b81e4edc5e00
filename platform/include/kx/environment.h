// The emulated Windows environment and machine identity.
//
// Variables are looked up without regard to case: first the emulated ones, then the host's own
// environment as a fall-back. The emulated set (values under drive C:, see kx/root.h):
//   TEMP, TMP           C:\Temp
//   USERPROFILE         C:\Users\<user>          HOMEDRIVE C:   HOMEPATH \Users\<user>
//   APPDATA             C:\Users\<user>\AppData\Roaming
//   LOCALAPPDATA        C:\Users\<user>\AppData\Local
//   windir, SystemRoot  C:\Windows               SystemDrive C:
//   ProgramFiles        C:\Program Files         CommonProgramFiles C:\Program Files\Common Files
//   ProgramData, ALLUSERSPROFILE C:\ProgramData  OS Windows_NT
//   COMPUTERNAME        the host's COMPUTERNAME, else its host name upper-cased (15 characters at most)
//   USERNAME            the host user's name
// SetEnvironmentVariableW changes the emulated set only (the host environment is never
// modified); a null value removes the variable, hiding a host variable of that name too.
// Changing the platform root restores the defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kx/types.h"

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// %NAME% is replaced by the variable's value; an unknown name stays as written. Returns the
// size needed including the terminator (the text is written only when it fits).
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

#define MAX_COMPUTERNAME_LENGTH 15
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

// The emulated operating-system version: 10.0.19045 unless KX_WINDOWS_VERSION gives
// "major.minor.build". The platform is always VER_PLATFORM_WIN32_NT, a workstation.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOW RTL_OSVERSIONINFOW;
typedef LONG NTSTATUS;
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u
#define STATUS_SUCCESS ((NTSTATUS)0)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)

// dwOSVersionInfoSize must be the size of either structure.
BOOL GetVersionExW(OSVERSIONINFOW* info);
NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info);

// The running program's arguments, its own path excluded, as UTF-16: read once from the host's
// record of the process's command line (UTF-8). KxSetCommandLineArguments replaces them for the
// whole process (tests, a host that embeds the libraries); std::nullopt returns to the real ones.
std::vector<std::u16string> KxCommandLineArguments();
void KxSetCommandLineArguments(std::optional<std::vector<std::u16string>> arguments);
