// The keyed digest that marks the object model's own cache files: the MD5 of the lower-case text
// of a fixed GUID (kKeyedDigestGuid, "(xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)") followed by the text.
#pragma once

#include <string>

namespace Global {

// `text` is a zero-terminated byte string (callers pass UTF-8; null counts as empty); `out`
// receives 32 lower-case hexadecimal digits.
void MakeKeyedDigest(const char* text, std::string& out);

// The 38-character prefix the digest is taken over.
std::string KeyedDigestPrefix();

}  // namespace Global
