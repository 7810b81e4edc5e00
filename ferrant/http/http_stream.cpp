/*
 * Holds a byte stream in a vector, with one position shared by reads and writes. Read and Write
 * advance that position, while Append ignores it. Both writing paths check the maximum before they
 * touch the vector, which is what leaves the stream unchanged when they raise.
 */
#include "http/http_stream.h"

#include <algorithm>
#include <cstring>

#include "support/transport_error.h"

void THttpMemoryStream::Seek(uint64_t position) { position_ = std::min<uint64_t>(position, bytes_.size()); }

size_t THttpMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= bytes_.size() || count == 0) return 0;
  const size_t available = static_cast<size_t>(bytes_.size() - position_);
  const size_t taken = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position_, taken);
  position_ += taken;
  return taken;
}

void THttpMemoryStream::CheckRoom(uint64_t newSize) const {
  if (newSize > maximum_) throw ETransportError(u"The HTTP stream is full: its maximum size was reached");
}

// Overwrites in place and grows only for the part past the end: 4 bytes written at position 2 of a
// 5-byte stream give end 6, so one byte is added.
void THttpMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  const uint64_t end = position_ + count;
  CheckRoom(end);
  if (end > bytes_.size()) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
}

void THttpMemoryStream::Append(const void* buffer, size_t count) {
  if (count == 0) return;
  CheckRoom(bytes_.size() + count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void THttpMemoryStream::Clear() {
  bytes_.clear();
  // A small stream keeps its storage for the next body of the same size; a large one gives it
  // back.
  if (bytes_.capacity() > kKeptCapacity) bytes_.shrink_to_fit();
  position_ = 0;
}
