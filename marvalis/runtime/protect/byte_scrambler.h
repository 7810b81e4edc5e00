// The byte scrambler: hides a byte string in hexadecimal text under a keystream seeded from the
// current time. The seed travels in front of the text and the feedback mask is fixed
// (kByteScramblerFeedbackMask), so anyone who knows the mask reads the input back: this is
// obfuscation, not protection.
#pragma once

#include <memory>

namespace Global {

// The scrambled text of `length` bytes of `input` (-1: up to its terminating zero byte):
// eight lower-case digits of the 32-bit seed (most significant byte first), two per scrambled
// byte, and "e" when the input was given but empty; zero-terminated, in a buffer of
// 2 x length + 10 characters. A null input scrambles as an empty one without the "e". Null when
// the length is below -1 or the buffer cannot be allocated.
std::unique_ptr<char[]> ScrambleBytes(const char* input, int length);

// One generator step over a byte: for bits 7 down to 0, a state with its lowest bit set shifts
// right and takes the feedback mask, and inverts that bit of the byte; otherwise it only shifts.
// Scrambling and reading back are the same operation.
unsigned char ScrambleByte(unsigned char byte, unsigned& state);

}  // namespace Global
