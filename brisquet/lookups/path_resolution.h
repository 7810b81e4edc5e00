// The folder mappings of a Unix server: the server parameters FOLDER_MAPPING_0, _1, ... each map a
// server folder prefix to a client folder prefix ("/u01/tests->X:\tests"). The library keeps one
// CPathResolution, made when it starts; KxAPI_Connect decides whether it is active and loads it.
// The exports map paths only while it is active and the LAN-only mode is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/oaidl.h"
#include "text/string_list.h"

class CPathResolution {
 public:
  // KxParams("UNIX_SERVER") is exactly "Y": the active flag, which is also the answer.
  bool IsUnixServer(IDispatch* connection);
  // Reads FOLDER_MAPPING_<n> from 0 up to the first empty value into sorted entries
  // "<server prefix>=<client prefix>". A value is split at its first "->"; one without "->" at its
  // first "-", the character after it belonging to the separator.
  void LoadFolderMappings(IDispatch* connection);
  bool IsPathResolutionActive() const { return active_; }

  // The client path of a server path: the last entry whose server prefix begins the path (case
  // kept) gives its client prefix and the rest, every "/" made "\". No match: the path unchanged.
  std::u16string ToClientPath(std::u16string_view path) const;
  // The server path of a client path: the last entry whose client prefix is not empty and begins
  // the path gives its server prefix and the rest, slashes unchanged. No match: unchanged.
  std::u16string ToServerPath(std::u16string_view path) const;

  const StringList& Mappings() const { return mappings_; }

 private:
  StringList mappings_;
  bool active_ = false;
};

// The library's one CPathResolution (made by the module start; null outside it).
CPathResolution* PathResolution();

// ToClientPath of `count` UTF-8 bytes at `characters` into a buffer of *length bytes (at most
// *length - 1 and the terminator); *length becomes the bytes written + 1.
void ToClientPathBuffer(const char* characters, int32_t count, int32_t* length, char* buffer);

// The text without a final "<[exp]>" (any case); a marker elsewhere stays.
std::u16string StripExpMarker(std::u16string_view text);
// The path without a leading "[kx]\", "[kx]", "[zn]\" or "[zn]" (any case).
std::u16string StripRepositoryPrefix(std::u16string_view path);
