// Error numbers of the zip writer and reader. Failures leave CZipper and CUnzipper as thrown
// numbers, which their callers turn into their results:
//   int    an error number: the C runtime's (errno) or a mapped minizip result, and, at the end of
//          CUnzipper::Extract only, a minizip positioning result passed on unmapped;
//   DWORD  a Windows error code (a time without a DOS form, a folder that cannot be made, file
//          times that cannot be set);
//   CZipPathError (entry_names.h), an archive entry that would land outside its folder.
#pragma once

#include "kx/types.h"

// The C runtime's error number for a Windows error, as its low-level I/O sets errno from the
// system's answer (ERROR_ACCESS_DENIED gives EACCES, ERROR_DISK_FULL ENOSPC, ...; an error it
// has no entry for gives EINVAL).
int ErrnoFromWindowsError(DWORD error);

// The C runtime's current errno for a minizip I/O failure; EIO when the library failed without
// setting it (a short read at the end of a file), so that a failure never reads as 0.
int CurrentErrno();
