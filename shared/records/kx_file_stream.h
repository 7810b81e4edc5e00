// TKxFileStream: the character source and sink of the field-record reader and writer, over a text
// of its own or over a caller's memory buffer.
//
// States: closed (as made, and after Close), text (SetString: a copy of the text; writing appends
// to it; GetString is what was set and what was written since) and memory (SetBuffer: the
// caller's buffer of 8-bit text in the ANSI code page, UTF-8 here, not owned; reading converts it
// to UTF-16 as it goes and ends at the first zero byte or at the size).
//
// Reading takes blocks of at most 512 characters ahead; UnreadChar gives back up to nine
// characters in a row, also across a block boundary. A text ends at its end or its first NUL.
// Errors (RaiseRecordError): the end test on a closed stream, which every read makes first;
// writing to a closed stream; GetString outside the text state; a text that does not fit the
// memory buffer. A stream is used by one thread at a time.
#pragma once

#include <string>
#include <string_view>

class TKxFileStream {
 public:
  enum class State { Closed, Memory, Text };
  static constexpr int kBlockSize = 512;
  static constexpr int kMaxUnread = 9;

  TKxFileStream() = default;
  TKxFileStream(const TKxFileStream&) = delete;
  TKxFileStream& operator=(const TKxFileStream&) = delete;

  // Text state over a copy of the text, reading from its start.
  void SetString(std::u16string_view text);
  // Memory state over the caller's buffer of size bytes, reading from its start. The buffer must
  // stay valid while the stream is in this state. A null buffer or a size below 1 holds nothing.
  void SetBuffer(char* buffer, int size);
  // Any state becomes closed; the text state's text is dropped.
  void Close();
  State GetState() const { return state_; }

  // The whole text; only in the text state.
  const std::u16string& GetString() const;
  // Text state: appends. Memory state: the text's UTF-8 bytes and a zero go to the buffer at the
  // byte after the last character read (nothing is written when they do not fit before the
  // buffer's end); the characters read ahead are dropped and reading goes on after the text.
  void WriteString(std::u16string_view text);

  // The next character, or the character 0 at the end.
  char16_t ReadChar();
  // Gives a character back: the next ReadChar returns it.
  void UnreadChar(char16_t ch);
  // True when every character has been read.
  bool AtEnd() const;

 private:
  void CheckOpen() const;
  [[nodiscard]] bool FillBlock();
  void DropReadAhead();
  int NextUnreadByte() const;

  State state_ = State::Closed;
  // The block: slots [0, kMaxUnread) keep the last characters of the previous block, so that they
  // can be given back; the block read ahead follows.
  char16_t units_[kMaxUnread + kBlockSize] = {};
  // Memory state: the buffer offset of each slot's character.
  int offsets_[kMaxUnread + kBlockSize] = {};
  int index_ = kMaxUnread;  // the next slot to read
  int fill_ = kMaxUnread;   // the end of the block
  // Text state.
  std::u16string text_;
  size_t textPosition_ = 0;  // the next block's start
  // Memory state.
  char* buffer_ = nullptr;
  int size_ = 0;
  int bufferPosition_ = 0;  // the next block's start
};
