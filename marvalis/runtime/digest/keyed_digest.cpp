/*
 * Builds the fixed GUID's text, appends the caller's bytes and returns the MD5 of both as
 * hexadecimal digits.
 */
#include "keyed_digest.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kx/shared_keys.h"
#include "md5.h"

namespace Global {

std::string KeyedDigestPrefix() {
  const GUID& g = kKeyedDigestGuid;
  // Holds the 38 characters and the terminating zero.
  char text[40];
  std::snprintf(text, sizeof text, "(%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x)", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::string prefix(text);
  // The cast to unsigned char keeps the argument within the range tolower accepts.
  for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefix;
}

void MakeKeyedDigest(const char* text, std::string& out) {
  std::string buffer = KeyedDigestPrefix();
  if (text) buffer.append(text, std::strlen(text));
  CMD5 md5;
  md5.Init();
  md5.Update(buffer.data(), buffer.size());
  md5.Final();
  out = md5.HexDigest();
}

}  // namespace Global
