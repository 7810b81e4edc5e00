/*
 * Hands out the characters of a string through a fixed block buffer. A read takes pushed-back
 * characters first, then the block between index_ and fill_, and then lets FillBlock copy the next
 * part of source_ from position_. SetString must come before reading, since a closed stream raises
 * as soon as a block is needed.
 */
#include "support/kx_file_stream.h"

#include <algorithm>
#include <cstring>

#include "support/transport_error.h"

void TKxFileStream::SetString(std::u16string text) {
  mode_ = ModeString;
  source_ = std::move(text);
  position_ = 0;
  fill_ = 0;
  index_ = 0;
  pushed_.clear();
}

const std::u16string& TKxFileStream::GetString() const {
  if (mode_ != ModeString)
    throw ETransportError(u"Error using KxStream: Trying to read string buffer, but it is not used here.");
  return source_;
}

void TKxFileStream::Close() {
  mode_ = ModeClosed;
  // Swapping with a temporary frees the memory, which clear() may keep.
  std::u16string().swap(source_);
  position_ = 0;
  fill_ = 0;
  index_ = 0;
  pushed_.clear();
}

bool TKxFileStream::FillBlock() {
  if (mode_ != ModeString) throw ETransportError(u"Cannot read block - no file is open");
  // Emptied before the end test, so reads past the end keep returning 0.
  index_ = 0;
  fill_ = 0;
  const size_t count = std::min(kBlockSize, source_.size() - position_);
  if (count == 0) return false;
  const char16_t* start = source_.data() + position_;
  // Stopping at a NUL keeps 0 free as the end mark: "ab", NUL, "cd" fills 2 units and moves
  // position_ to 5, the end.
  const char16_t* nul = std::find(start, start + count, u'\0');
  fill_ = static_cast<size_t>(nul - start);
  std::memcpy(block_, start, fill_ * sizeof(char16_t));
  // A NUL ends the text: nothing after it is ever read.
  position_ = nul == start + count ? position_ + count : source_.size();
  return fill_ != 0;
}

char16_t TKxFileStream::ReadCharSlow() {
  if (!FillBlock()) return 0;
  return block_[index_++];
}

bool TKxFileStream::Eof() const {
  if (mode_ != ModeString) throw ETransportError(u"Cannot determine end of file - no file is open");
  if (!pushed_.empty() || index_ < fill_) return false;
  // A remaining text that begins with NUL has nothing more to give either.
  return position_ >= source_.size() || source_[position_] == 0;
}

size_t TKxFileStream::ReadChars(char16_t* destination, size_t count) {
  size_t done = 0;
  while (done < count && !pushed_.empty()) {
    // Same order as ReadChar: the last character pushed comes out first.
    destination[done++] = pushed_.back();
    pushed_.pop_back();
  }
  while (done < count) {
    if (index_ == fill_ && !FillBlock()) break;
    const size_t step = std::min(count - done, fill_ - index_);
    std::memcpy(destination + done, block_ + index_, step * sizeof(char16_t));
    index_ += step;
    done += step;
  }
  return done;
}
