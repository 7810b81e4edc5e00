// TKxFileStream: the character source of the field-record reader. The transport reads only from
// a string (mode 3); the file and memory modes belong to the client utilities and are not built
// here. Characters are handed out from a block of at most 1024 units, refilled from the string,
// so that reading a character is an inline index step.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TKxFileStream {
 public:
  enum Mode { ModeClosed = 0, ModeFile = 1, ModeMemory = 2, ModeString = 3 };
  static constexpr size_t kBlockSize = 1024;

  TKxFileStream() = default;
  TKxFileStream(const TKxFileStream&) = delete;
  TKxFileStream& operator=(const TKxFileStream&) = delete;

  // Reads from a copy of text, from its beginning. The text ends at its end or at its first NUL.
  void SetString(std::u16string text);
  // The source string; raises unless the stream is in string mode.
  const std::u16string& GetString() const;
  // Back to mode 0; the source string is released.
  void Close();
  Mode GetMode() const { return mode_; }

  // The next character; 0 once the text is exhausted. Raises in mode 0.
  char16_t ReadChar() {
    if (!pushed_.empty()) {
      const char16_t c = pushed_.back();
      pushed_.pop_back();
      return c;
    }
    if (index_ < fill_) return block_[index_++];
    return ReadCharSlow();
  }
  // Pushes a character back: the next ReadChar returns it (last pushed, first returned).
  void UnreadChar(char16_t c) { pushed_.push_back(c); }
  // True when the whole text has been taken and nothing is left to read. Raises in mode 0.
  bool Eof() const;

  // The characters of the current block not yet read, when none are pushed back (else empty);
  // the reader scans them in place and then takes what it used with Skip.
  std::u16string_view PeekBlock() const {
    if (!pushed_.empty()) return {};
    return std::u16string_view(block_ + index_, fill_ - index_);
  }
  void Skip(size_t count) { index_ += count; }

  // Takes up to count characters into destination; fewer only at the end of the text. Reading
  // many characters at once spares the per-character path for long counted values.
  size_t ReadChars(char16_t* destination, size_t count);
  // An upper bound of the characters still to read (the text may end earlier at a NUL).
  size_t Remaining() const { return pushed_.size() + (fill_ - index_) + (source_.size() - position_); }

 private:
  char16_t ReadCharSlow();
  // Moves the next block of the source into the block buffer; false at the end of the text.
  [[nodiscard]] bool FillBlock();

  Mode mode_ = ModeClosed;
  std::u16string source_;
  size_t position_ = 0;  // next block's start in source_
  char16_t block_[kBlockSize];
  size_t fill_ = 0;
  size_t index_ = 0;
  std::u16string pushed_;  // pushed-back characters, the last one on top
};
