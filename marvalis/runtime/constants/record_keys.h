// Record keys of file-information records and the path texts shared by the path, exploration
// and file-record code.
#pragma once

#include "kx/windows.h"

inline constexpr WCHAR kFileInfoNameKey[] = u"N";           // name
inline constexpr WCHAR kFileInfoFlagsKey[] = u"F";          // flags
inline constexpr WCHAR kFileInfoFilterIndexKey[] = u"F2";   // filter index
inline constexpr WCHAR kFileInfoTimeKey[] = u"D";           // time (low 32 bits)
inline constexpr WCHAR kFileInfoSizeKey[] = u"S";           // size
inline constexpr WCHAR kFileInfoP2Key[] = u"P2";            // P2 value
inline constexpr WCHAR kFileInfoErrorCodeKey[] = u"E";      // error code
inline constexpr WCHAR kFileInfoErrorTextKey[] = u"E2";     // error text
inline constexpr WCHAR kFileInfoChildrenKey[] = u"I";       // the children's records of an entered folder

inline constexpr WCHAR kPathSeparator[] = u"\\";            // appended to or trimmed from folder paths
inline constexpr WCHAR kCurrentFolder[] = u".\\";           // the current folder in relative paths and filters
inline constexpr WCHAR kAllFilesPattern[] = u"*.*";         // selects every file
