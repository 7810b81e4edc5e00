// The cache file of one customization section: every section text the server sends is kept
// compressed in a file of its own, so that the next request can send its digest and the server
// leaves an unchanged section out.
//
// Format: "[Zn90]", the payload's length L as "%08x", then one zlib stream of the payload: the
// check value as "%08x" (the CRC-32 of the keyed digest of the UTF-8 text) and the UTF-8 text.
// The reader takes a file only when every part of it is exactly so; anything else reads as the
// empty text, which the loader treats as a section not cached.
//
// The files hold the users and their directory credentials, and a planted file with a current
// digest would make the server leave its section out: the writer makes them 0600, the reader
// takes only the user's own regular file (no link) in a folder of the user's own, neither open to
// writes by group or others.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/strings/cbstr.h"

namespace Global {

// The largest payload a file may announce: the transport's largest answer.
inline constexpr size_t kMaxSectionCachePayload = 256u * 1024u * 1024u;
// The file name's suffix after the section name.
inline constexpr WCHAR kSectionCacheSuffix[] = u"Cust.frc";

// The check value of a UTF-8 section text, "%08x".
std::string SectionCacheCheck(const std::string& utf8);
// The file's bytes for a UTF-8 section text. Throws std::bad_alloc and std::length_error.
std::string EncodeSectionCache(const std::string& utf8);
// The UTF-8 text of a file's bytes; false when any part of them is wrong.
bool DecodeSectionCache(const std::string& bytes, std::string& utf8);

// Writes the file (a temporary file in the same folder, mode 0600, renamed over the old one).
// Failures only set the thread's error information (strings 264 and 268); nothing with the
// setting FileCache 0 or an empty path.
void WriteSectionCacheFile(const CBstr& path, const CBstr& text);
// The section text of the file; empty when it is missing, unreadable (string 267 for a failed
// read), not the user's own, fails any check, or FileCache is 0.
CBstr ReadSectionCacheFile(const CBstr& path);

}  // namespace Global
