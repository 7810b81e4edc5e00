// The integrity signature of a request body and of an answer packet's payload: the upper-case
// hexadecimal SHA-256 of the shared signature GUID text followed by the bytes. A checksum against
// damage in transit (a proxy's page, a cut answer), not a secret.
#pragma once

#include <string>
#include <string_view>

// 64 upper-case hexadecimal digits.
std::string PacketSignature(std::string_view bytes);
std::u16string PacketSignatureText(std::string_view bytes);
