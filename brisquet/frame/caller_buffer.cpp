/*
 * Converts UTF-16 results to UTF-8 and copies them into caller buffers. The public writers differ
 * only in their byte limit and pass the converted text to WriteCut, which asks Utf8CutLength how
 * much fits and then adds the terminator. Limits therefore exclude the terminator.
 */
#include "frame/caller_buffer.h"

#include <cstring>
#include <limits>

#include "kx/codepage.h"

namespace {

void WriteCut(char* buffer, const std::string& text, size_t limit) {
  const size_t length = Utf8CutLength(text, limit);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

size_t Utf8CutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // For "abc" and a euro sign (6 bytes) with limit 4, text[4] is a continuation byte, so length
  // drops to 3 and the sign is left out whole.
  size_t length = limit;
  // Back over the continuation bytes of a sequence that the cut would split.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

void WriteBuffer1024(char* buffer, std::u16string_view text) {
  if (buffer) WriteCut(buffer, KxToUtf8(text), 1022);
}

void WriteBuffer256(char* buffer, std::u16string_view text) {
  if (buffer) WriteCut(buffer, KxToUtf8(text), 254);
}

void WriteBufferLimited(char* buffer, size_t limit, std::u16string_view text) {
  if (buffer) WriteCut(buffer, KxToUtf8(text), limit);
}

void WriteSizedBuffer(char* buffer, int32_t* length, std::u16string_view text) {
  if (!length) return;
  const std::string bytes = KxToUtf8(text);
  if (buffer && *length >= 1) WriteCut(buffer, bytes, static_cast<size_t>(*length) - 1);
  // Taken from the uncut text, so a caller can see how large a buffer it needs.
  const size_t whole = bytes.size() + 1;
  *length = whole > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                ? std::numeric_limits<int32_t>::max()
                : static_cast<int32_t>(whole);
}
