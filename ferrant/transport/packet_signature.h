// The integrity signature of a request body and of an answer packet's payload: the upper-case
// hexadecimal SHA-256 of the shared signature GUID text followed by the bytes. A checksum against
// damage in transit (a proxy's page, a cut answer), not a secret.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The 64 upper-case hexadecimal digits, held without a heap allocation.
struct TPacketSignatureDigits {
  std::array<char16_t, 64> digits{};
  std::u16string_view View() const { return {digits.data(), digits.size()}; }
};

TPacketSignatureDigits PacketSignatureDigits(std::string_view bytes);
// The same digits as a text.
std::string PacketSignature(std::string_view bytes);
