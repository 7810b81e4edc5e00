// Text results into caller buffers, in bytes of the UTF-8 text; the terminator is always written
// and a cut never splits a UTF-8 sequence. A null buffer receives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The number of leading bytes of `text` that fit in `limit` bytes without splitting a sequence.
size_t Utf8CutLength(std::string_view text, size_t limit);

// A buffer of 1024 bytes: at most 1022 bytes and the terminator.
void WriteBuffer1024(char* buffer, std::u16string_view text);
// A buffer of 256 bytes: at most 254 bytes and the terminator.
void WriteBuffer256(char* buffer, std::u16string_view text);
// A buffer of `limit` bytes and the terminator.
void WriteBufferLimited(char* buffer, size_t limit, std::u16string_view text);
// A buffer whose size comes in *length: at most *length - 1 bytes and the terminator (nothing with a
// size below 1); *length becomes the whole text's length + 1.
void WriteSizedBuffer(char* buffer, int32_t* length, std::u16string_view text);
