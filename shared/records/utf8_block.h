// Decoding one block of a caller's 8-bit buffer (UTF-8, the ANSI code page here) into UTF-16
// units, keeping for each unit the offset of the byte its character begins at, so that a writer
// can find the byte after the last character read.
#pragma once

#include <cstddef>

struct Utf8BlockResult {
  size_t units = 0;  // units written
  size_t bytes = 0;  // bytes consumed
};

// Decodes bytes[0, count) into at most count units. A sequence cut off by the end of the block is
// left for the next block unless `final` says no more bytes follow; then, as every invalid byte,
// it becomes U+FFFD. Offsets are relative to bytes; both units of a surrogate pair get the
// sequence's offset.
Utf8BlockResult DecodeUtf8Block(const unsigned char* bytes, size_t count, bool final, char16_t* units,
                                int* offsets);
