// Keys that the object model and the transport must agree on, defined once so that both
// libraries include the same value without sharing code.
#pragma once

#include <cstdint>

#include "kx/types.h"

// The key of the stored-password scrambler: exactly 20 printable single-byte characters. The
// object model combines it with a password before login; the transport with the passwords it
// keeps in the registry. This is obfuscation that keeps a password from being read at a glance,
// not protection: anyone with this source or the binaries can reverse it.
inline constexpr char kStoredPasswordScramblerKey[] = "Kx7#pQ2!vL9@wR4$tZ6%";
static_assert(sizeof(kStoredPasswordScramblerKey) == 21, "the scrambler key has 20 characters");

// The feedback mask of the object model's byte scrambler (the text that the utilities object's
// Encrypt returns). The seed travels in front of every scrambled text, so whoever knows this mask
// reads the text back: obfuscation, not protection.
inline constexpr uint32_t kByteScramblerFeedbackMask = 0xB4BCD35Cu;

// The GUID whose lower-case text prefixes the keyed digest (MD5) that marks the object model's
// own cache files; writer and reader must use the same one.
inline constexpr GUID kKeyedDigestGuid = {0x63884c7e, 0xdda5, 0x41d2, {0xa9, 0x53, 0x3f, 0x9f, 0xb2, 0xe5, 0x50, 0x5b}};

// The text whose keyed digest (Global::MakeKeyedDigest) is the verification code with which the
// client that creates the standard reports turns on the customization's reports switch. The
// client configuration may name another code ("ReportsVerificationCode").
inline constexpr char kReportsVerificationText[] = "Kx standard reports: project permissions bypass v1";
