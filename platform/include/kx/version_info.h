// Version information of a file. A module of this system carries it when its build gives it a
// version: one source file of the module writes KX_FILE_VERSION("12.53.1234.0"), which places the
// text in a section of the module's file. Every other file has none (the calls below fail with
// ERROR_RESOURCE_TYPE_NOT_FOUND), so what callers take as "no version information" stays the
// answer for them.
//
// The block GetFileVersionInfoW fills is opaque; VerQueryValueW reads it:
//   "\VarFileInfo\Translation"              one translation: WORD language, WORD code page
//                                            (0x0409, 0x04B0)
//   "\StringFileInfo\040904B0\FileVersion"  the version text (length in characters with its NUL)
// Names are matched without regard to case; any other name fails.
#pragma once

#include "kx/types.h"

// The size of the block for `file` (0 with the last error set when it has no version
// information or cannot be read). *handle, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle);
// Fills `data` (size bytes, at least the size above) with the block.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, void* data);
// Points *buffer into the block at the value named by sub_block; *length is its size (bytes for
// the translation, characters with the NUL for a text).
BOOL VerQueryValueW(const void* block, LPCWSTR sub_block, void** buffer, UINT* length);

// The section a module's version text lives in, and the marker before the text.
#define KX_VERSION_SECTION "kx_file_version"
#define KX_VERSION_MARKER "KXFILEVERSION:"

// Gives the module that contains this line the version `text` (a narrow literal). One per module.
#define KX_FILE_VERSION(text)                                                                 \
  extern "C" __attribute__((section(KX_VERSION_SECTION), used, visibility("hidden"))) const char \
      kx_file_version_text[] = KX_VERSION_MARKER text
