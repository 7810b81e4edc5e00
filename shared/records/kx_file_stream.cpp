/*
 * Supplies characters one at a time from a text or an 8-bit buffer, and writes to that same
 * source. ReadChar serves the block in units_ and has FillBlock load the next one when it is used
 * up. The source position therefore runs ahead of the reader, and offsets_ lets a write to memory
 * find the byte the reader has really reached.
 */
#include "records/kx_file_stream.h"

#include <algorithm>
#include <cstring>

#include "kx/codepage.h"
#include "records/record_errors.h"
#include "records/utf8_block.h"

void TKxFileStream::SetString(std::u16string_view text) {
  Close();
  text_.assign(text);
  state_ = State::Text;
}

void TKxFileStream::SetBuffer(char* buffer, int size) {
  Close();
  // A null buffer and a size below 1 both end as null with size 0, so AtEnd answers by the size
  // without touching the buffer.
  buffer_ = size > 0 ? buffer : nullptr;
  size_ = buffer_ ? size : 0;
  state_ = State::Memory;
}

void TKxFileStream::Close() {
  state_ = State::Closed;
  std::u16string().swap(text_);
  textPosition_ = 0;
  buffer_ = nullptr;
  size_ = 0;
  bufferPosition_ = 0;
  // The block is empty, with the nine slots before it free for UnreadChar.
  index_ = fill_ = kMaxUnread;
}

const std::u16string& TKxFileStream::GetString() const {
  if (state_ != State::Text) RaiseRecordError(RecordError::NotTextState);
  return text_;
}

void TKxFileStream::CheckOpen() const {
  if (state_ == State::Closed) RaiseRecordError(RecordError::EndTestWhenClosed);
}

void TKxFileStream::DropReadAhead() { index_ = fill_ = kMaxUnread; }

// With "abc" loaded and one character read, this gives 1, although bufferPosition_ is already 3.
int TKxFileStream::NextUnreadByte() const { return index_ < fill_ ? offsets_[index_] : bufferPosition_; }

void TKxFileStream::WriteString(std::u16string_view text) {
  if (state_ == State::Closed) RaiseRecordError(RecordError::WriteWhenClosed);
  if (state_ == State::Text) {
    text_.append(text);
    return;
  }
  const std::string bytes = KxToUtf8(text);
  // With size 10 and at 4, six bytes remain, so at most five bytes of text fit. Without a buffer
  // the check below is 0 >= 0 and raises even for an empty text, before the copy.
  const int at = NextUnreadByte();
  // Room for the bytes and their terminating zero.
  if (bytes.size() >= static_cast<size_t>(size_ - at)) RaiseRecordError(RecordError::BufferTooSmall);
  std::memcpy(buffer_ + at, bytes.data(), bytes.size());
  buffer_[at + static_cast<int>(bytes.size())] = 0;
  DropReadAhead();
  // The position rests on the zero just written, so a second write replaces it and joins the first
  // text.
  bufferPosition_ = at + static_cast<int>(bytes.size());
}

bool TKxFileStream::AtEnd() const {
  CheckOpen();
  if (index_ < fill_) return false;
  if (state_ == State::Text) return textPosition_ >= text_.size() || text_[textPosition_] == 0;
  return bufferPosition_ >= size_ || buffer_[bufferPosition_] == 0;
}

bool TKxFileStream::FillBlock() {
  // Keep the last characters read for UnreadChar.
  std::memmove(units_, units_ + fill_ - kMaxUnread, kMaxUnread * sizeof(char16_t));
  // Offsets move with their units, so NextUnreadByte stays right after a character is given back
  // across the boundary. The ranges can overlap when the last block was short, hence memmove.
  std::memmove(offsets_, offsets_ + fill_ - kMaxUnread, kMaxUnread * sizeof(int));
  index_ = fill_ = kMaxUnread;
  if (AtEnd()) return false;
  if (state_ == State::Text) {
    const size_t count = std::min<size_t>(kBlockSize, text_.size() - textPosition_);
    const char16_t* start = text_.data() + textPosition_;
    const size_t taken = static_cast<size_t>(std::find(start, start + count, u'\0') - start);
    std::memcpy(units_ + kMaxUnread, start, taken * sizeof(char16_t));
    textPosition_ += taken;
    fill_ += static_cast<int>(taken);
    return taken > 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_ + bufferPosition_);
  const size_t available = static_cast<size_t>(std::min(kBlockSize, size_ - bufferPosition_));
  const size_t count = static_cast<size_t>(std::find(bytes, bytes + available, 0) - bytes);
  // The data goes on past this block unless the buffer or a zero ends it here.
  const bool final = count < available || bufferPosition_ + static_cast<int>(available) == size_;
  // A sequence cut by the block's end is left for the next block: a three-byte character starting
  // at byte 511 of 512 makes decoded.bytes 511, and the next block begins with its lead byte.
  const Utf8BlockResult decoded = DecodeUtf8Block(bytes, count, final, units_ + kMaxUnread, offsets_ + kMaxUnread);
  // The decoder's offsets count from the block's start, so that start must be added before
  // bufferPosition_ moves on.
  for (size_t i = 0; i < decoded.units; ++i) offsets_[kMaxUnread + i] += bufferPosition_;
  bufferPosition_ += static_cast<int>(decoded.bytes);
  fill_ += static_cast<int>(decoded.units);
  return decoded.units > 0;
}

char16_t TKxFileStream::ReadChar() {
  CheckOpen();
  if (index_ < fill_) return units_[index_++];
  if (!FillBlock()) return 0;
  return units_[index_++];
}

void TKxFileStream::UnreadChar(char16_t ch) {
  // More than the kept characters cannot be given back; the reader never asks for that.
  if (index_ == 0) return;
  // Only the unit is stored and the slot keeps its offset, so callers must give back what they
  // took, last first.
  units_[--index_] = ch;
}
