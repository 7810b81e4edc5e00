/*
 * Keeps a list of parts and an index to the current one; Read moves the index forward and SeekFrom
 * places it anew. Position counts the parts before the index in full, so the index moves on only
 * when a part is at its end or a seek has passed it.
 */
#include "transport/file_transfer_compound_stream.h"

#include "support/transport_error.h"

void TCompoundStream::Add(std::unique_ptr<THttpStream> stream) {
  if (!stream) return;
  stream->Seek(0);
  streams_.push_back(std::move(stream));
}

uint64_t TCompoundStream::Size() const {
  uint64_t size = 0;
  for (const auto& stream : streams_) size += stream->Size();
  return size;
}

uint64_t TCompoundStream::Position() const {
  if (streams_.empty()) return 0;
  uint64_t position = 0;
  for (size_t i = 0; i < current_; ++i) position += streams_[i]->Size();
  return position + streams_[current_]->Position();
}

uint64_t TCompoundStream::SeekFrom(int64_t offset, TSeekOrigin origin) {
  const uint64_t size = Size();
  int64_t target = offset;
  if (origin == TSeekOrigin::Current) target = static_cast<int64_t>(Position()) + offset;
  if (origin == TSeekOrigin::End) target = static_cast<int64_t>(size) - offset;
  uint64_t remaining = target < 0 ? 0 : static_cast<uint64_t>(target);
  if (remaining > size) remaining = size;
  // With parts of 10 and 50 bytes, target 25 passes the first part and leaves 15 for the second;
  // target 10 stops at the end of the first.
  for (size_t i = 0; i < streams_.size(); ++i) {
    const uint64_t partSize = streams_[i]->Size();
    // At a boundary the earlier part stays current; Read moves on from its end.
    if (partSize >= remaining || i + 1 == streams_.size()) {
      current_ = i;
      streams_[i]->Seek(remaining);
      // The parts after the current one start from their beginning when reached.
      for (size_t j = i + 1; j < streams_.size(); ++j) streams_[j]->Seek(0);
      return Position();
    }
    remaining -= partSize;
  }
  return 0;
}

size_t TCompoundStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < count && current_ < streams_.size()) {
    THttpStream& part = *streams_[current_];
    total += part.Read(out + total, count - total);
    // A part that returns less than asked without being at its end stops the read, so none of its
    // bytes are skipped.
    if (total == count || current_ + 1 >= streams_.size() || part.Position() < part.Size()) break;
    ++current_;
    streams_[current_]->Seek(0);
  }
  return total;
}

void TCompoundStream::Write(const void*, size_t) { throw ETransportError(u"Can't write to a read-only stream."); }
