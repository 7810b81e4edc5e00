// The fixed text that both ends of an exchange put in front of a body before hashing it: the
// "X-KX-ID" header of a request and the "X-KX-ID" pair of an answer packet are the upper-case
// hexadecimal SHA-256 of these 38 bytes followed by the body bytes. It is a checksum against
// damage in transit, not a secret. The client, the test server and the tests use this one value.
#pragma once

#include <string_view>

inline constexpr std::string_view kBodySignatureGuid = "{E88171BC-E3B6-4410-8B0B-E0FC4CE8CC1E}";
static_assert(kBodySignatureGuid.size() == 38);
