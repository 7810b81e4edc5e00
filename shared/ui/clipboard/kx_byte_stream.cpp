/*
 * Copies bytes in and out of a vector at a position that never passes its end.
 */
#include "ui/clipboard/kx_byte_stream.h"

#include <algorithm>
#include <cstring>

void KxByteStream::Write(const void* data, size_t size) {
  if (size == 0) return;
  // That limit keeps the subtraction from wrapping. Writing 5 bytes at position 8 of 10 overwrites
  // 2 and grows the vector to 13.
  if (bytes_.size() - position_ < size) bytes_.resize(position_ + size);
  std::memcpy(bytes_.data() + position_, data, size);
  position_ += size;
}

size_t KxByteStream::Read(void* out, size_t size) {
  const size_t count = std::min(size, bytes_.size() - position_);
  if (count > 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return count;
}
