// KxByteStream: raw bytes in memory with a position, as the clipboard routines move them. Writing
// puts the bytes at the position and moves it past them, growing the stream as needed, so a
// stream whose position is at its end is appended to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KxByteStream {
 public:
  void Write(const void* data, size_t size);
  // Copies up to size bytes from the position into out and moves the position past them; the
  // number copied.
  size_t Read(void* out, size_t size);

  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return position_; }
  // A position beyond the end is taken as the end.
  void SetPosition(size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};
